// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of a game review: winning chances, the accuracy of a move and
// of a side, the marks (?!, ?, ??) and the average centipawn loss. These are
// the formulas lichess publishes (lichess.org/page/accuracy), so that a
// player can put Tarquen's review beside lichess's.
//
// An evaluation is White's view of one position: { cp } in centipawns, or
// { mate } in moves (positive: White mates). { mate: 0 } is a position whose
// side to move is checkmated; which side that is comes from the position's
// turn, which every function here is given.

export const CP_CEILING = 1000;  // a score beyond this, and a mate, count as this
// Drops in the mover's winning percentage that make a move an inaccuracy, a
// mistake, a blunder.
export const THRESHOLDS = [['blunder', 15], ['mistake', 10], ['inaccuracy', 5]];
export const MARKS = ['inaccuracy', 'mistake', 'blunder'];
export const SYMBOL = { inaccuracy: '?!', mistake: '?', blunder: '??' };
export const NAG = { inaccuracy: 6, mistake: 2, blunder: 4 };
// How lichess words the two mate marks.
export const MATE_WORDS = {
  lost: 'Lost forced checkmate sequence',
  allowed: 'Checkmate is now unavoidable',
};

export function other(colour) {
  return colour === 'white' ? 'black' : 'white';
}

function clamp(x, lo, hi) {
  return Math.min(hi, Math.max(lo, x));
}

// The side to move in position i of a game whose first position has first
// to move.
export function turnAt(first, i) {
  return i % 2 === 0 ? first : other(first);
}

// Who mates in this evaluation: 'white', 'black' or null.
export function mateWinner(ev, turn) {
  if (ev.mate === undefined) return null;
  if (ev.mate === 0) return other(turn);
  return ev.mate > 0 ? 'white' : 'black';
}

// White's centipawns as the formulas count them: clamped, a mate as the ceiling.
export function whiteCp(ev, turn) {
  const winner = mateWinner(ev, turn);
  if (winner) return winner === 'white' ? CP_CEILING : -CP_CEILING;
  return clamp(ev.cp, -CP_CEILING, CP_CEILING);
}

// Winning percentage (0..100) of the side that is cp centipawns ahead.
export function winPercent(cp) {
  const c = clamp(cp, -CP_CEILING, CP_CEILING);
  return 50 + 50 * (2 / (1 + Math.exp(-0.00368208 * c)) - 1);
}

// The accuracy (0..100) of a move that took the mover's winning percentage
// from before to after.
export function moveAccuracy(before, after) {
  if (after >= before) return 100;
  const raw = 103.1668100711649 * Math.exp(-0.04354415386753951 * (before - after)) - 3.166924740191411;
  return clamp(raw + 1, 0, 100);
}

// The number of positions in each window of the volatility weights.
export function windowSize(positions) {
  return clamp(Math.floor(positions / 10), 2, 8);
}

function standardDeviation(xs) {
  const mean = xs.reduce((a, b) => a + b, 0) / xs.length;
  return Math.sqrt(xs.reduce((a, x) => a + (x - mean) ** 2, 0) / xs.length);
}

// The weight of each move (one fewer than the positions): the standard
// deviation of White's winning percentage in a window of positions, clamped
// to 0.5..12. The first windowSize - 1 moves share the first window.
export function volatilityWeights(whiteWins) {
  const size = windowSize(whiteWins.length);
  const weights = [];
  for (let move = 0; move + 1 < whiteWins.length; move++) {
    const start = Math.max(0, move + 2 - size);
    weights.push(clamp(standardDeviation(whiteWins.slice(start, start + size)), 0.5, 12));
  }
  return weights;
}

// A side's accuracy from its moves' { accuracy, weight }: the mean of the
// weighted mean and the harmonic mean (a move below 1% counts as 1%, so one
// hopeless move does not make the whole mean 0). null without moves.
export function sideAccuracy(moves) {
  if (moves.length === 0) return null;
  const weightSum = moves.reduce((a, m) => a + m.weight, 0);
  const weighted = moves.reduce((a, m) => a + m.accuracy * m.weight, 0) / weightSum;
  const harmonic = moves.length / moves.reduce((a, m) => a + 1 / Math.max(1, m.accuracy), 0);
  return (weighted + harmonic) / 2;
}

// The mark of a move from the evaluations before and after it, or null:
// { mark, mate } where mate is 'lost' or 'allowed' for the mate marks.
// With centipawns on both sides the mark comes from the drop in the mover's
// winning percentage; a mate that appears or vanishes is marked as lichess
// does, by how the centipawns on the other side stand.
export function classifyMove(before, after, mover) {
  const opponent = other(mover);
  const mateBefore = mateWinner(before, mover);
  const mateAfter = mateWinner(after, opponent);
  const sign = mover === 'white' ? 1 : -1;
  if (mateBefore === null && mateAfter === null) {
    const drop = winPercent(sign * before.cp) - winPercent(sign * after.cp);
    const hit = THRESHOLDS.find(([, points]) => drop >= points);
    return hit ? { mark: hit[0], mate: null } : null;
  }
  if (mateBefore === null && mateAfter === opponent) {
    const cp = sign * before.cp;
    return { mark: cp < -999 ? 'inaccuracy' : cp < -700 ? 'mistake' : 'blunder', mate: 'allowed' };
  }
  if (mateBefore === mover && mateAfter !== mover) {
    const cp = mateAfter === null ? sign * after.cp : 0;
    return { mark: cp > 999 ? 'inaccuracy' : cp > 700 ? 'mistake' : 'blunder', mate: 'lost' };
  }
  return null;
}

// The review of a game from the evaluation of each of its positions (the
// first position has first to move), and the moves' UCI text and the
// engine's best move in each position (both optional: a move that is the
// engine's best move gets no mark).
//   { whiteWins: [per position], moves: [{ mover, accuracy, weight, loss,
//     mark, mate }], sides: { white, black: { accuracy, acpl, inaccuracy,
//     mistake, blunder, moves } } }
export function reviewGame(evals, first, played = [], best = []) {
  const whiteWins = evals.map((ev, i) => winPercent(whiteCp(ev, turnAt(first, i))));
  const weights = volatilityWeights(whiteWins);
  const moves = weights.map((weight, i) => {
    const mover = turnAt(first, i);
    const sign = mover === 'white' ? 1 : -1;
    const winBefore = mover === 'white' ? whiteWins[i] : 100 - whiteWins[i];
    const winAfter = mover === 'white' ? whiteWins[i + 1] : 100 - whiteWins[i + 1];
    const cpBefore = sign * whiteCp(evals[i], mover);
    const cpAfter = sign * whiteCp(evals[i + 1], other(mover));
    const judged = played[i] !== undefined && played[i] === best[i] ? null : classifyMove(evals[i], evals[i + 1], mover);
    return {
      mover,
      accuracy: moveAccuracy(winBefore, winAfter),
      weight,
      loss: Math.max(0, cpBefore - cpAfter),
      mark: judged ? judged.mark : null,
      mate: judged ? judged.mate : null,
    };
  });
  const sides = {};
  for (const side of ['white', 'black']) {
    const own = moves.filter((m) => m.mover === side);
    const figures = { accuracy: sideAccuracy(own), acpl: own.length ? own.reduce((a, m) => a + m.loss, 0) / own.length : null, moves: own.length };
    for (const mark of MARKS) figures[mark] = own.filter((m) => m.mark === mark).length;
    sides[side] = figures;
  }
  return { whiteWins, moves, sides };
}

// "Learn from your mistakes": a move tried in place of a mistake is good
// when it is the engine's best move there, or when the evaluation after it
// keeps the mover's winning percentage within this many points of the
// position's (lichess's margin).
export const RETRY_MARGIN = 2;

export function retryAccepted(positionEval, mover, answerEval, { move, best } = {}) {
  if (move !== undefined && move === best) return true;
  const sign = mover === 'white' ? 1 : -1;
  const before = winPercent(sign * whiteCp(positionEval, mover));
  const after = winPercent(sign * whiteCp(answerEval, other(mover)));
  return before - after <= RETRY_MARGIN;
}

// The plies (move indexes) that "learn from your mistakes" goes through for
// one side: its mistakes and blunders, in the order played.
export function retryPlies(review, side) {
  return review.moves.flatMap((m, i) => (m.mover === side && (m.mark === 'mistake' || m.mark === 'blunder') ? [i] : []));
}

// An evaluation as the text of a PGN [%eval] (pawns, or #N); '' for a
// checkmated position, which has none.
export function evalText(ev) {
  if (ev.mate !== undefined) return ev.mate === 0 ? '' : '#' + ev.mate;
  return (ev.cp / 100).toFixed(2);
}
