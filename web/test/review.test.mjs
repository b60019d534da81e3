// SPDX-License-Identifier: GPL-3.0-or-later
// The review's figures against values worked by hand from lichess's published
// formulas, the marks of a fixed list of evaluations, and the review's PGN
// both ways, in chess and in Chess960.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parsePgn } from 'chessops/pgn';
import {
  classifyMove, moveAccuracy, retryAccepted, retryPlies, reviewGame, sideAccuracy, volatilityWeights, winPercent, windowSize,
} from '../src/review.js';
import { positionLine, reviewAnalysed, whiteView } from '../src/review-engine.js';
import { importGames, pgnReader, reviewedPgn } from '../src/review-pgn.js';

function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual}, expected ${expected}`);
}

test('winning percentage and move accuracy', () => {
  // cp -> White's winning percentage: a mate counts as 1000, beyond is clamped.
  for (const [cp, win] of [[0, 50], [100, 59.10258971916128], [-100, 40.89741028083871], [300, 75.11255009383484],
    [1000, 97.54474363414323], [2500, 97.54474363414323], [-1000, 2.4552563658567763]]) {
    near(winPercent(cp), win, `winPercent(${cp})`);
  }
  // A drop of d points of winning percentage -> the move's accuracy (with
  // lichess's +1, clamped): 100 when the percentage did not fall.
  for (const [before, after, accuracy] of [[50, 50, 100], [40, 55, 100], [60, 55, 80.81529992041436], [60, 50, 64.57982845372067],
    [65, 50, 51.52082682528332], [80, 50, 25.772047746869696], [90, 10, 1.000170640274321], [100, 0, 0]]) {
    near(moveAccuracy(before, after), accuracy, `moveAccuracy(${before}, ${after})`);
  }
});

test('windows and weights of the volatility, and a side\'s mean', () => {
  for (const [positions, size] of [[2, 2], [19, 2], [30, 3], [79, 7], [85, 8], [300, 8]]) assert.equal(windowSize(positions), size, `${positions}`);
  // 30 positions: windows of 3; the first two moves share the first window.
  const wins = Array(30).fill(50);
  wins[2] = 62;  // [50, 50, 62] and its shifts: deviation sqrt(32)
  const weights = volatilityWeights(wins);
  assert.equal(weights.length, 29);
  for (let i = 0; i < 4; i++) near(weights[i], Math.sqrt(32), `weight ${i}`);
  for (let i = 4; i < 29; i++) near(weights[i], 0.5, `weight ${i}`);
  // Clamped to 0.5..12.
  assert.deepEqual(volatilityWeights([0, 100, 100]), [12, 0.5]);
  // Weighted mean 62.5 and harmonic mean 66.67; a move below 1% counts as 1%.
  near(sideAccuracy([{ accuracy: 100, weight: 1 }, { accuracy: 50, weight: 3 }]), (62.5 + 200 / 3) / 2, 'mean');
  near(sideAccuracy([{ accuracy: 100, weight: 1 }, { accuracy: 0, weight: 1 }]), (50 + 2 / 1.01) / 2, 'mean with 0');
  assert.equal(sideAccuracy([]), null);
});

test('the marks of a fixed list of evaluations', () => {
  // [mover, evaluation before, evaluation after (White's view), mark, mate]
  const cases = [
    ['white', { cp: 0 }, { cp: -54 }, null],
    ['white', { cp: 0 }, { cp: -55 }, 'inaccuracy'],
    ['white', { cp: 0 }, { cp: -150 }, 'mistake'],
    ['white', { cp: 0 }, { cp: -400 }, 'blunder'],
    ['black', { cp: 50 }, { cp: 150 }, 'inaccuracy'],
    ['black', { cp: 0 }, { cp: -400 }, null],
    ['white', { cp: 1500 }, { cp: 1100 }, null],
    ['white', { cp: 0 }, { mate: 4 }, null],
    // A mate allowed: by how the mover stood before.
    ['white', { cp: -300 }, { mate: -3 }, 'blunder', 'allowed'],
    ['white', { cp: -800 }, { mate: -2 }, 'mistake', 'allowed'],
    ['white', { cp: -1200 }, { mate: -5 }, 'inaccuracy', 'allowed'],
    ['black', { cp: 300 }, { mate: 2 }, 'blunder', 'allowed'],
    // A mate lost: by how the mover stands after.
    ['white', { mate: 2 }, { cp: 500 }, 'blunder', 'lost'],
    ['white', { mate: 2 }, { cp: 800 }, 'mistake', 'lost'],
    ['white', { mate: 2 }, { cp: 1200 }, 'inaccuracy', 'lost'],
    ['white', { mate: 2 }, { mate: -1 }, 'blunder', 'lost'],
    ['black', { mate: -2 }, { cp: -500 }, 'blunder', 'lost'],
    // Mates kept, delayed, already lost, given.
    ['white', { mate: 3 }, { mate: 2 }, null],
    ['white', { mate: 4 }, { mate: 6 }, null],
    ['white', { mate: -2 }, { mate: -1 }, null],
    ['white', { mate: 1 }, { mate: 0 }, null],
    ['black', { mate: -1 }, { mate: 0 }, null],
  ];
  for (const [mover, before, after, mark, mate = null] of cases) {
    assert.deepEqual(classifyMove(before, after, mover), mark ? { mark, mate } : null, `${mover} ${JSON.stringify(before)} -> ${JSON.stringify(after)}`);
  }
});

test('a short game: weights, accuracies, centipawn loss, marks', () => {
  // White's second move drops a pawn: 50 -> 40.897 points (9.10, an inaccuracy).
  const evals = [{ cp: 0 }, { cp: 0 }, { cp: 0 }, { cp: -100 }, { cp: -100 }];
  const r = reviewGame(evals, 'white');
  assert.deepEqual(r.moves.map((m) => m.mark), [null, null, 'inaccuracy', null]);
  r.moves.map((m) => m.weight).forEach((w, i) => near(w, [0.5, 0.5, 4.5512948595806435, 0.5][i], `weight ${i}`));
  near(r.moves[2].accuracy, 67.2397212280418, 'accuracy of the inaccuracy');
  near(r.sides.white.accuracy, 75.4468336051547, 'White');
  near(r.sides.black.accuracy, 100, 'Black');
  assert.equal(r.sides.white.acpl, 50);
  assert.equal(r.sides.black.acpl, 0);
  assert.deepEqual([r.sides.white.inaccuracy, r.sides.white.mistake, r.sides.white.blunder], [1, 0, 0]);
  // The engine's own best move is not marked, whatever the scores say.
  const same = reviewGame(evals, 'white', ['e2e4', 'e7e5', 'g1f3', 'b8c6'], [null, null, 'g1f3', null]);
  assert.equal(same.moves[2].mark, null);
  // Black moving first: the moves alternate from Black.
  assert.deepEqual(reviewGame([{ cp: 0 }, { cp: 400 }, { cp: 400 }], 'black').moves.map((m) => [m.mover, m.mark]), [['black', 'blunder'], ['white', null]]);
  // "Learn from your mistakes": a mistake or blunder of the side, and answers
  // within 2 points of the position's winning percentage.
  assert.deepEqual(retryPlies(reviewGame([{ cp: 0 }, { cp: -400 }, { cp: -400 }, { cp: 0 }], 'white'), 'white'), [0]);
  assert.equal(retryAccepted({ cp: 30 }, 'white', { cp: 20 }), true);
  assert.equal(retryAccepted({ cp: 30 }, 'white', { cp: -30 }), false);
  assert.equal(retryAccepted({ cp: 30 }, 'white', { cp: -300 }, { move: 'g1f3', best: 'g1f3' }), true);
  assert.equal(retryAccepted({ cp: -30 }, 'black', { cp: -25 }), true);
});

const FOOLS = `[Event "Blunder"]
[White "A"]
[Black "B"]
[Result "1-0"]

{ Before the game. } 1. e4 { [%eval 0.3] } e5 $1 (1... c5 2. Nf3 (2. c3) d6) 2. Bc4 Nc6 3. Qh5 Nf6?? { Oh no. } 4. Qxf7# 1-0

[Event "From a position"]
[SetUp "1"]
[FEN "6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1"]

1... h6 2. Ra8+ Kh7 *

[Event "Not legal"]

1. e4 e5 2. Ke3 *

[Event "Long algebraic"]

1. e2e4 e7e5 2. g1f3 b8c6 3. e1e2 *
`;

test('PGN in: comments, variations and marks tolerated, read whole or in pieces', () => {
  const games = importGames(FOOLS);
  assert.equal(games.length, 4);
  assert.deepEqual(games[3].record.moves.map((m) => m.san), ['e4', 'e5', 'Nf3', 'Nc6', 'Ke2']);
  assert.deepEqual(games[0].record.moves.map((m) => m.san), ['e4', 'e5', 'Bc4', 'Nc6', 'Qh5', 'Nf6', 'Qxf7#']);
  assert.equal(games[0].evals, null);
  assert.equal(games[1].record.start.turn, 'black');
  assert.equal(positionLine(games[1].record, 2), 'position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1 moves h7h6 a1a8');
  assert.equal(games[2].record, null);
  assert.match(games[2].error, /Ke3 is not legal/);
  const pieces = [];
  const reader = pgnReader((g) => pieces.push(g), (e) => assert.fail(e));
  for (let i = 0; i < FOOLS.length; i += 7) reader.push(FOOLS.slice(i, i + 7));
  reader.end();
  assert.deepEqual(pieces.map((g) => g.record && g.record.fen), games.map((g) => g.record && g.record.fen));
});

test('the reviewed PGN carries evaluations, marks, the better line and the figures, and reads back', () => {
  const [game] = importGames(FOOLS);
  // Scores as the engine gives them (side to move), turned to White's view.
  const evals = [{ cp: 20 }, { cp: -30 }, { cp: 25 }, { cp: -30 }, { cp: 20 }, { cp: 20 }, { mate: 1 }, { mate: 0 }]
    .map((s, i) => (i === 7 ? s : whiteView(s, game.record.positions[i].turn)));
  const best = ['e2e4', 'e7e5', 'f1c4', 'b8c6', 'd1h5', 'g7g6', 'h5f7', null];
  const pvs = best.map((b) => b && [b]);
  pvs[5] = ['g7g6', 'h5f3', 'g8f6'];
  const analysis = { evals, best, pvs };
  const review = reviewAnalysed(game.record, analysis);
  assert.equal(review.moves[5].mark, 'blunder');
  assert.equal(review.moves[5].mate, 'allowed');
  const text = reviewedPgn(game, analysis, review, 1000);
  const [back] = parsePgn(text);
  const nodes = [...back.moves.mainlineNodes()];
  assert.deepEqual(nodes.map((n) => n.data.san), game.record.moves.map((m) => m.san));
  assert.deepEqual(nodes.map((n) => n.data.nags || []), [[], [], [], [], [], [4], []]);
  assert.match(nodes[5].data.comments.join(' '), /\(-0\.20 → #1\) Blunder\. Checkmate is now unavoidable\. g6 was best\./);
  // The better line hangs from the position before the blunder.
  const before = [...back.moves.mainlineNodes()][4];
  assert.deepEqual(before.children.map((c) => c.data.san), ['Nf6', 'g6']);
  assert.deepEqual([...before.children[1].mainline()].map((d) => d.san), ['Qf3', 'Nf6']);
  assert.match(back.comments[0], /White: accuracy 94\.1%, average centipawn loss 10, 0 inaccuracies, 0 mistakes, 0 blunders\. Black: accuracy 20\.7%, average centipawn loss 340, 0 inaccuracies, 0 mistakes, 1 blunder\./);
  assert.equal(back.headers.get('White'), 'A');
  // Read back, the evaluations give the same review.
  const [again] = importGames(text);
  assert.deepEqual(again.evals, evals);
  assert.deepEqual(reviewAnalysed(again.record, { evals: again.evals, best }), review);
});

// Start 421 (RNBBQNKR): the knight leaves f1, the king castles onto its rook.
const START_421 = 'rnbbqnkr/pppppppp/8/8/8/8/PPPPPPPP/RNBBQNKR w KQkq - 0 1';
const CHESS960_GAME = `[White "A"]
[Black "B"]
[Variant "Chess960"]
[SetUp "1"]
[FEN "${START_421}"]

1. Ne3 Ne6 2. d4 O-O 3. O-O *
`;

test('a Chess960 game: read with its castling, searched as king takes rook, reviewed with a castling line, and read back', () => {
  // The variant by the names programs give it; a start whose rights name
  // a rook off the corner is Chess960 whatever its tag says.
  const corners = 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1';
  for (const [variant, fen, uci] of [['Chess960', corners, 'e1h1'], ['fischerandom', corners, 'e1h1'], ['Chess 960', corners, 'e1h1'],
    ['Standard', corners, 'e1g1'], ['Standard', 'rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1', 'b1h1']]) {
    const [game] = importGames(`[Variant "${variant}"]\n[SetUp "1"]\n[FEN "${fen}"]\n\n1. O-O *\n`);
    assert.equal(game.error, null, variant);
    assert.equal(game.record.chess960, uci !== 'e1g1', `${variant} ${fen}`);
    assert.deepEqual(game.record.moves.map((m) => [m.uci, m.san]), [[uci, 'O-O']], `${variant} ${fen}`);
  }
  const [game] = importGames(CHESS960_GAME);
  const { record } = game;
  assert.equal(record.chess960, true);
  assert.deepEqual(record.moves.map((m) => m.uci), ['f1e3', 'f8e6', 'd2d4', 'g8h8', 'g1h1']);
  assert.deepEqual(record.moves.map((m) => m.san), ['Ne3', 'Ne6', 'd4', 'O-O', 'O-O']);
  assert.equal(positionLine(record, 5), `position fen ${START_421} moves f1e3 f8e6 d2d4 g8h8 g1h1`);

  // 2. d4 loses four pawns by the figures given; castling was better, and
  // the engine's line (king takes rook) reads as O-O O-O.
  const evals = [{ cp: 0 }, { cp: 0 }, { cp: 0 }, { cp: -400 }, { cp: -400 }, { cp: -400 }];
  const best = ['f1e3', 'f8e6', 'g1h1', 'g8h8', 'g1h1', 'd4d5'];
  const pvs = best.map((b) => [b]);
  pvs[2] = ['g1h1', 'g8h8', 'd2d4'];
  const analysis = { evals, best, pvs };
  const review = reviewAnalysed(record, analysis);
  assert.equal(review.moves[2].mark, 'blunder');
  const text = reviewedPgn(game, analysis, review, 1000);
  const [back] = parsePgn(text);
  assert.equal(back.headers.get('Variant'), 'Chess960');
  assert.equal(back.headers.get('FEN'), START_421);
  const nodes = [...back.moves.mainlineNodes()];
  assert.match(nodes[2].data.comments.join(' '), /Blunder\. O-O was best\./);
  const before = [...back.moves.mainlineNodes()][1];
  assert.deepEqual(before.children.map((c) => c.data.san), ['d4', 'O-O']);
  assert.deepEqual([...before.children[1].mainline()].map((d) => d.san), ['O-O', 'd4']);
  // Read back: the same game, still Chess960, the same review.
  const [again] = importGames(text);
  assert.equal(again.record.chess960, true);
  assert.deepEqual(again.record.moves, record.moves);
  assert.deepEqual(reviewAnalysed(again.record, { evals: again.evals, best }), review);
  // A game of the page, tagged by its record alone, gets its Variant tag.
  const untagged = reviewedPgn({ headers: new Map([['White', 'A']]), record }, analysis, review, 1000);
  assert.equal(parsePgn(untagged)[0].headers.get('Variant'), 'Chess960');
});
