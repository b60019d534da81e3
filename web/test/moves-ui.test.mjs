// SPDX-License-Identifier: GPL-3.0-or-later
// The pure parts of moving around a game: typed moves, moves in words, the
// keys that step through a game, the position a controller shows, the
// evaluation graph's geometry, sounds.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GameRecord } from '../src/chess.js';
import { Controller } from '../src/controller.js';
import { typedMove, spokenMove } from '../src/move-text.js';
import { plyAfterKey } from '../src/navigation.js';
import { graphPoints, plyAtX } from '../src/review-graph.js';
import { soundOfMove } from '../src/sounds.js';

function positionAfter(fen, moves = '') {
  const r = new GameRecord(fen);
  for (const m of moves.split(' ').filter(Boolean)) assert.ok(r.play(m), m);
  return r.pos;
}

test('typed moves: SAN, UCI, careless case, castling with zeros; nothing else', () => {
  const start = positionAfter('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
  const open = positionAfter('r3k2r/pppq1ppp/2npbn2/4p3/1bB1P3/2NP1N2/PPPBQPPP/R3K2R w KQkq - 0 1');
  const promo = positionAfter('8/4P3/8/8/8/k7/8/K7 w - - 0 1');
  const cases = [
    [start, 'Nf3', 'g1f3'], [start, 'nf3', 'g1f3'], [start, 'g1f3', 'g1f3'], [start, ' e4 ', 'e2e4'], [start, 'e4!?', 'e2e4'],
    [start, 'E2E4', 'e2e4'], [start, 'Nf6', null], [start, 'e5', null], [start, 'hello', null], [start, '', null], [start, 'g1g3', null],
    [open, 'O-O', 'e1g1'], [open, '0-0', 'e1g1'], [open, 'O-O-O', 'e1c1'], [open, '0-0-0+', 'e1c1'], [open, 'e1g1', 'e1g1'],
    [open, 'Bb5', 'c4b5'], [open, 'bb5', 'c4b5'], [open, 'Bxe6', 'c4e6'], [open, 'Bxf7+', null], [open, 'Nd5', 'c3d5'],
    [promo, 'e8=Q', 'e7e8q'], [promo, 'e8N', 'e7e8n'], [promo, 'e7e8q', 'e7e8q'], [promo, 'e8', null],
  ];
  for (const [pos, text, uci] of cases) assert.equal(typedMove(pos, text), uci, JSON.stringify(text));
});

test('typed castling in Chess960: O-O and the king onto its rook, as the record plays it', () => {
  // King b1 between rooks a1 and h1: O-O takes the king to g1, O-O-O to c1.
  const fen = 'rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1';
  const cases = [['O-O', 'b1h1', 'R4RK1'], ['0-0', 'b1h1', 'R4RK1'], ['O-O-O', 'b1a1', '2KR3R'], ['b1h1', 'b1h1', 'R4RK1'],
    ['b1a1', 'b1a1', '2KR3R'], ['b1c1', 'b1c1', 'R1K4R'], ['Kc1', 'b1c1', 'R1K4R']];
  for (const [text, uci, rank] of cases) {
    const record = new GameRecord(fen, { chess960: true });
    assert.equal(typedMove(record.pos, text, true), uci, text);
    assert.ok(record.play(uci), text);
    assert.equal(record.fen.split(' ')[0].split('/')[7], rank, text);
  }
  // King g1 beside its rook h1 (start 421, knight gone): O-O is king takes
  // rook, which the record plays; the king's step of standard chess is none.
  const record = new GameRecord('rnbbqnkr/pppppppp/8/8/8/4N3/PPPPPPPP/RNBBQ1KR w KQkq - 1 1', { chess960: true });
  assert.equal(typedMove(record.pos, 'O-O', true), 'g1h1');
  assert.ok(record.play(typedMove(record.pos, 'O-O', true)));
  assert.equal(record.moves[0].san, 'O-O');
});

test('moves in words', () => {
  for (const [san, words] of [['Nf3', 'knight f3'], ['e4', 'e4'], ['exd5', 'e takes d5'], ['Raxd1+', 'rook a takes d1, check'],
    ['O-O', 'castles short'], ['O-O-O#', 'castles long, checkmate'], ['e8=Q+', 'e8, promotes to queen, check'], ['Qxf7#', 'queen takes f7, checkmate']]) {
    assert.equal(spokenMove(san), words);
  }
});

test('keys step through a game as on lichess; the graph and the sounds', () => {
  // [key, from ply, to ply] in a game of 10 plies; null: nothing to do.
  for (const [key, from, to] of [['ArrowLeft', 5, 4], ['ArrowRight', 5, 6], ['ArrowUp', 5, 0], ['Home', 5, 0], ['ArrowDown', 5, 10],
    ['End', 5, 10], ['ArrowLeft', 0, null], ['ArrowRight', 10, null], ['Home', 0, null], ['a', 5, null]]) {
    assert.equal(plyAfterKey(key, from, 10), to, `${key} from ${from}`);
  }
  assert.deepEqual(graphPoints([50, 100, 0], 600, 120), [{ x: 0, y: 60 }, { x: 300, y: 0 }, { x: 600, y: 120 }]);
  assert.deepEqual([0, 140, 160, 600, 700, -5].map((x) => plyAtX(x, 3, 600)), [0, 0, 1, 2, 2, 0]);
  assert.deepEqual(['e4', 'exd5', 'Qxf7#', 'Nf3+', 'O-O'].map(soundOfMove), ['move', 'capture', 'check', 'check', 'move']);
});

test('a controller shows the position of the ply stepped to, and follows the game again at its end', () => {
  const record = new GameRecord();
  for (const m of ['e2e4', 'e7e5', 'g1f3']) record.play(m);
  const c = new (class extends Controller {
    record() { return record; }
  })({ render() {} });
  assert.equal(c.shownRecord(), record);
  c.showPly(1);
  assert.deepEqual([c.shownPly(), c.shownRecord().moves.map((m) => m.san), c.shownRecord().lastMove()], [1, ['e4'], ['e2', 'e4']]);
  // Taken back and played otherwise: the same ply shows the new moves.
  c.showPly(2);
  const before = c.shownRecord();
  assert.equal(c.shownRecord(), before);
  record.undo(3);
  for (const m of ['d2d4', 'd7d5', 'c2c4']) record.play(m);
  assert.deepEqual(c.shownRecord().moves.map((m) => m.san), ['d4', 'd5']);
  c.showPly(99);
  assert.equal(c.shownPly(), 3);
  assert.equal(c.shownRecord(), record);
  c.showPly(-4);
  assert.equal(c.shownPly(), 0);
  assert.equal(c.shownRecord().moves.length, 0);
});
