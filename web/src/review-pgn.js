// SPDX-License-Identifier: GPL-3.0-or-later
// Games in and out of a review: PGN read with its comments, variations and
// marks tolerated (the main line is the game; [%eval] comments are kept),
// and the reviewed game written as PGN that lichess, ChessBase and En
// Croissant read: [%eval] after each move, the marks as NAGs with lichess's
// words and the better move, the engine's line as a variation, and each
// side's accuracy in the game's first comment.

import { makeFen } from 'chessops/fen';
import { ChildNode, PgnParser, defaultGame, makeComment, makePgn, parseComment, parsePgn, startingPosition } from 'chessops/pgn';
import { makeSanAndPlay } from 'chessops/san';
import { GameRecord, INITIAL_FEN, legalMoveFromUci } from './chess.js';
import { typedMove } from './move-text.js';
import { terminalEval } from './review-engine.js';
import { MARKS, MATE_WORDS, NAG, evalText } from './review.js';

const PV_PLIES = 8;  // moves of the engine's line written as a variation

// The Variant tags of the games reviewed, as programs write them.
const STANDARD_NAMES = ['standard', 'chess', 'from position'];
const CHESS960_NAMES = ['chess960', 'chess 960', 'fischerandom', 'fischerrandom', 'fischer random'];

// The evaluation of a PGN comment's [%eval], in our form, or null.
function evalOfComments(comments = []) {
  for (const text of comments) {
    const ev = parseComment(text).evaluation;
    if (ev && ev.mate !== undefined) return { mate: ev.mate };
    if (ev && Number.isFinite(ev.pawns)) return { cp: Math.round(ev.pawns * 100) };
  }
  return null;
}

// One parsed game as { headers, record, evals, error }: record is the main
// line replayed, its moves in SAN or in UCI as some programs write them
// (null with the reason in error when a move is not legal or the variant is
// neither chess nor Chess960); evals holds an evaluation per position when the
// PGN carried [%eval] for every position with moves (the first one in the
// game's comments), else null.
export function gameFromParsed(game) {
  const headers = game.headers;
  const variant = (headers.get('Variant') || 'standard').toLowerCase();
  const chess960 = CHESS960_NAMES.includes(variant);
  if (!chess960 && !STANDARD_NAMES.includes(variant)) return { headers, record: null, evals: null, error: `the variant ${variant} is not reviewed` };
  const start = startingPosition(headers);
  if (start.isErr) return { headers, record: null, evals: null, error: 'the starting position is not playable: ' + start.error.message };
  const nodes = [...game.moves.mainlineNodes()];
  const record = new GameRecord(makeFen(start.value.toSetup()), { chess960 });
  for (const { data } of nodes) {
    const pos = record.pos;
    const uci = typedMove(pos, data.san, record.chess960);
    if (!uci || !record.play(uci)) {
      return { headers, record: null, evals: null, error: `${pos.fullmoves}${pos.turn === 'white' ? '.' : '...'} ${data.san} is not legal` };
    }
  }
  const evals = [evalOfComments(game.comments), ...nodes.map((n) => evalOfComments(n.data.comments))];
  const filled = evals.map((ev, i) => ev || terminalEval(record.positions[i]));
  return { headers, record, evals: filled.every(Boolean) ? filled : null, error: null };
}

// Every game of a PGN text.
export function importGames(text) {
  return parsePgn(text).map(gameFromParsed);
}

// A PGN read in pieces of any size: push(text) as it comes, end() at the
// end; onGame(game, parsed) for each game as soon as it is complete. A game
// beyond the parser's budget (a million characters) ends the reading:
// onError(reason), and nothing more is read.
export function pgnReader(onGame, onError) {
  const parser = new PgnParser((parsed, err) => {
    if (err) onError(`a game beyond ${err.message === 'ERR_PGN_BUDGET' ? 'the size limit' : err.message} stops the reading`);
    else onGame(gameFromParsed(parsed), parsed);
  });
  return {
    push: (text) => parser.parse(text, { stream: true }),
    end: () => parser.parse(''),
  };
}

// A game that was not reviewed, written back with the reason in a comment.
export function unreviewedPgn(parsed, reason) {
  return makePgn({ ...parsed, comments: [...(parsed.comments || []), `Not reviewed: ${reason}.`] });
}

// The SAN moves of a line of UCI moves from pos, as far as they are legal
// (castling as king takes rook in Chess960).
function lineSans(pos, uciMoves, chess960) {
  const p = pos.clone();
  const sans = [];
  for (const uci of uciMoves) {
    const move = legalMoveFromUci(p, uci, chess960);
    if (!move) break;
    sans.push(makeSanAndPlay(p, move));
  }
  return sans;
}

const MARK_NAMES = { inaccuracy: ['inaccuracy', 'inaccuracies'], mistake: ['mistake', 'mistakes'], blunder: ['blunder', 'blunders'] };

// A side's figures in words, as the review's comment and the page show them.
export function sideSummary(figures) {
  if (figures.accuracy === null) return 'no moves';
  return `accuracy ${figures.accuracy.toFixed(1)}%, average centipawn loss ${Math.round(figures.acpl)}, ` +
    MARKS.map((mark) => `${figures[mark]} ${MARK_NAMES[mark][figures[mark] === 1 ? 0 : 1]}`).join(', ');
}

const MARK_WORD = { inaccuracy: 'Inaccuracy', mistake: 'Mistake', blunder: 'Blunder' };

// The comment of a marked move, as lichess writes it: the evaluation before
// and after, the mark, a lost or allowed mate, the better move.
export function markComment(move, before, after, bestSan) {
  const parts = [`(${evalText(before)} → ${evalText(after) || '#0'}) ${MARK_WORD[move.mark]}.`];
  if (move.mate) parts.push(MATE_WORDS[move.mate] + '.');
  if (bestSan) parts.push(`${bestSan} was best.`);
  return parts.join(' ');
}

// The comment of move i of a reviewed record when it is marked ('' when
// not), and the engine's line that was better (SAN moves).
export function moveComment(record, analysis, review, i) {
  const move = review.moves[i];
  if (!move || !move.mark) return { text: '', better: [] };
  const better = lineSans(record.positions[i], analysis.pvs[i] || [], record.chess960).slice(0, PV_PLIES);
  return { text: markComment(move, analysis.evals[i], analysis.evals[i + 1], better[0]), better };
}

// The reviewed game as PGN. game: { headers (a Map), record }; analysis:
// { evals, best, pvs } (review-engine.js); review: reviewGame's result.
export function reviewedPgn(game, analysis, review, nodes) {
  const out = defaultGame(() => new Map());
  for (const [k, v] of game.headers) out.headers.set(k, v);
  const record = game.record;
  if (record.chess960) out.headers.set('Variant', 'Chess960');
  if (record.startFen !== INITIAL_FEN || record.chess960) {
    out.headers.set('SetUp', '1');
    out.headers.set('FEN', record.startFen);
  }
  const summary = `Tarquen's review at ${nodes} nodes a position. White: ${sideSummary(review.sides.white)}. Black: ${sideSummary(review.sides.black)}.`;
  out.comments = [makeComment({ text: summary, evaluation: pgnEval(analysis.evals[0]) })];
  let node = out.moves;
  record.moves.forEach((m, i) => {
    const move = review.moves[i];
    const after = analysis.evals[i + 1];
    const data = { san: m.san, comments: [], nags: [] };
    if (evalText(after)) data.comments.push(makeComment({ evaluation: pgnEval(after) }));
    const child = new ChildNode(data);
    node.children.push(child);
    if (move.mark) {
      const { text, better } = moveComment(record, analysis, review, i);
      data.comments.push(text);
      data.nags.push(NAG[move.mark]);
      if (better.length) {
        let v = node;
        for (const san of better) {
          const next = new ChildNode({ san });
          v.children.push(next);
          v = next;
        }
      }
    }
    node = child;
  });
  return makePgn(out);
}

function pgnEval(ev) {
  return ev.mate !== undefined ? (ev.mate === 0 ? undefined : { mate: ev.mate }) : { pawns: ev.cp / 100 };
}
