// SPDX-License-Identifier: GPL-3.0-or-later
// Chess960 on the page: the starts by number, castling as king takes rook in
// and out, the PGN's tags, and the rules a position is played by.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { GameRecord, INITIAL_FEN, positionFromFen, recordFromSan } from '../src/chess.js';
import { chess960BackRank, chess960Fen, chess960Number, chess960Start } from '../src/chess960.js';
import { variantWords } from '../src/format.js';

test('the starts by their standard numbers', () => {
  const table = [
    [0, 'BBQNNRKR'], [1, 'BQNBNRKR'], [2, 'BQNNRBKR'], [3, 'BQNNRKRB'], [4, 'QBBNNRKR'],
    [100, 'QBBNRNKR'], [518, 'RNBQKBNR'], [700, 'RBQKNNBR'], [959, 'RKRNNQBB'],
  ];
  for (const [n, back] of table) assert.equal(chess960BackRank(n), back, `start ${n}`);
  assert.equal(chess960Fen(518), INITIAL_FEN);
  const seen = new Set();
  for (let n = 0; n < 960; n++) {
    const back = chess960BackRank(n);
    seen.add(back);
    // Bishops on squares of both colours, the king between the rooks.
    const bishops = [...back].flatMap((p, file) => (p === 'B' ? [file % 2] : []));
    assert.deepEqual(bishops.sort(), [0, 1], `start ${n}: ${back}`);
    assert.match(back, /^[^K]*R[^K]*K[^K]*R[^K]*$/, `start ${n}: ${back}`);
    // The rules read the FEN and write it back as it was, so that a record's
    // start gives its number again.
    const { pos } = positionFromFen(chess960Fen(n));
    assert.equal(new GameRecord(chess960Fen(n), { chess960: true }).startFen, chess960Fen(n), `start ${n}`);
    assert.equal(pos.castles.castlingRights.size(), 4, `start ${n}`);
    assert.equal(chess960Number(chess960Fen(n)), n);
  }
  assert.equal(seen.size, 960);
  assert.equal(chess960Number('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1'), null);
});

test('the start a player types in', () => {
  const random = () => 0.999;
  const cases = [['0', 0], ['959', 959], [' 42 ', 42], ['007', 7], ['', 959], ['960', null], ['-1', null],
    ['5.5', null], ['1e2', null], ['0x10', null], ['0518', null], ['<b>1</b>', null], ['518 519', null]];
  for (const [text, n] of cases) {
    const start = chess960Start(text, random);
    if (n === null) assert.match(start.problem, /from 0 to 959/, text);
    else assert.deepEqual(start, { n, fen: chess960Fen(n) }, text);
  }
  assert.equal(chess960Start('', () => 0).n, 0);
});

// Castling in Chess960 is written king takes rook both ways: what the board
// and the engine send, what the record keeps, what goes to the engine.
test('castling as king takes rook, from the board and the engine to the engine', () => {
  const cases = [
    // king b1, rook a1: the king goes to c1, the rook to d1
    { fen: 'rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1', uci: 'b1a1', san: 'O-O-O', rank: '2KR3R' },
    // the same king castles the long way to g1
    { fen: 'rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1', uci: 'b1h1', san: 'O-O', rank: 'R4RK1' },
    // a king step to c1 is a step, not castling
    { fen: 'rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1', uci: 'b1c1', san: 'Kc1', rank: 'R1K4R' },
    // the rook stands on the king's destination
    { fen: 'rk5r/8/8/8/8/8/8/R4KR1 w GA - 0 1', uci: 'f1g1', san: 'O-O', rank: 'R4RK1' },
    // the king already stands on its destination
    { fen: 'r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1', uci: 'g1h1', san: 'O-O', rank: 'R4RK1' },
    // king and rook change places
    { fen: 'rk5r/8/8/8/8/8/8/2RK3R w HC - 0 1', uci: 'd1c1', san: 'O-O-O', rank: '2KR3R' },
    // black, from start 0 after 1. g3
    { fen: 'bbqnnrkr/pppppppp/8/8/8/6P1/PPPPPP1P/BBQNNRKR b KQkq - 0 1', uci: 'g8h8', san: null },
    { fen: chess960Fen(959), uci: 'b1a1', san: null },
  ];
  for (const c of cases) {
    const record = new GameRecord(c.fen, { chess960: true });
    assert.equal(record.play(c.uci), c.san !== null, `${c.uci} in ${c.fen}`);
    if (c.san === null) continue;
    assert.deepEqual(record.moves, [{ uci: c.uci, san: c.san }], c.fen);
    assert.equal(record.fen.split(' ')[0].split('/')[7], c.rank, `${c.uci} in ${c.fen}`);
    assert.equal(record.uciPosition(), `position fen ${record.startFen} moves ${c.uci}`);
    // The engine's line reads the same way.
    assert.equal(record.lineSan([c.uci], record.start), `1. ${c.san}`);
  }
  // From the standard array as Chess960: the king's two-square step is no
  // move at all; king takes rook castles; the start goes as a FEN.
  const record = new GameRecord(chess960Fen(518), { chess960: true });
  for (const uci of ['e2e4', 'e7e5', 'g1f3', 'g8f6', 'f1c4', 'f8c5']) assert.ok(record.play(uci));
  assert.equal(record.play('e1g1'), false);
  assert.ok(record.play('e1h1'));
  assert.equal(record.moves[6].san, 'O-O');
  assert.equal(record.lineSan(['e8h8', 'd2d3'], record.pos), '4... O-O 5. d3');
  assert.equal(record.lineSan(['e8g8', 'd2d3'], record.pos), '');
  assert.match(record.uciPosition(), /^position fen rnbqkbnr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/RNBQKBNR w KQkq - 0 1 moves .* e1h1$/);
  // The same moves in a standard game: castling goes out as the king's step.
  const standard = new GameRecord(INITIAL_FEN);
  for (const uci of ['e2e4', 'e7e5', 'g1f3', 'g8f6', 'f1c4', 'f8c5', 'e1h1']) assert.ok(standard.play(uci));
  assert.equal(standard.uciPosition(), 'position startpos moves e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1g1');
});

test('a position whose castling standard chess cannot describe is played as Chess960', () => {
  const cases = [
    [INITIAL_FEN, false],
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false],
    ['r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1', false],
    ['4k3/8/8/8/8/8/8/4K1R1 w G - 0 1', true],      // a rook off the corner
    ['4k3/8/8/8/8/8/8/5K1R w K - 0 1', true],       // the king off the e-file
    ['r5kr/8/8/8/8/8/8/4K3 w ha - 0 1', true],
    [chess960Fen(0), true],
  ];
  for (const [fen, chess960] of cases) assert.equal(new GameRecord(fen).chess960, chess960, fen);
  // Castling is White's only move here (f1, f2 and g2 are attacked): the
  // king takes its rook and stays on g1, and the engine is told so.
  const only = new GameRecord('k4r2/8/8/8/8/7p/7P/6KR w H - 0 1');
  assert.deepEqual([...only.pos.allDests()].flatMap(([from, to]) => [...to].map((t) => [from, t])), [[6, 7]]);
  assert.equal(only.lineSan(['g1h1', 'f8f1', 'g1f1']), '1. O-O Rxf1+ 2. Kxf1');
  assert.ok(only.play('g1h1'));
  // Read in Shredder's form, written in X-FEN as lichess writes it.
  assert.equal(only.uciPosition(), 'position fen k4r2/8/8/8/8/7p/7P/6KR w K - 0 1 moves g1h1');
});

test('the PGN of a Chess960 game names the variant and the start, and replays', () => {
  const record = new GameRecord(chess960Fen(0), { chess960: true });
  // The f-rooks leave the castled rooks' square; then both sides castle short.
  for (const uci of ['f2f4', 'f7f5', 'f1f2', 'f8f7', 'g1h1', 'g8h8']) assert.ok(record.play(uci), uci);
  assert.deepEqual(record.moves.slice(-2).map((m) => m.san), ['O-O', 'O-O']);
  const [game] = parsePgn(record.pgn({ Event: 'Test' }, '*'));
  assert.equal(game.headers.get('Variant'), 'Chess960');
  assert.equal(game.headers.get('SetUp'), '1');
  assert.equal(game.headers.get('FEN'), 'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1');
  assert.ok(startingPosition(game.headers).isOk);
  const replay = recordFromSan(game.headers.get('FEN'), [...game.moves.mainline()].map((n) => n.san), { chess960: true });
  assert.equal(replay.fen, record.fen);
  assert.deepEqual(replay.moves, record.moves);
  assert.equal(variantWords(record), 'Chess960, start 0');
  // Start 518 as Chess960 is still Chess960, with its start written out.
  const usual = new GameRecord(chess960Fen(518), { chess960: true }).pgn({}, '*');
  assert.match(usual, /\[Variant "Chess960"\]\n\[SetUp "1"\]\n\[FEN "rnbqkbnr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/RNBQKBNR w KQkq - 0 1"\]/);
  // A standard game says nothing of variants.
  assert.doesNotMatch(new GameRecord(INITIAL_FEN).pgn({}, '*'), /Variant|SetUp|FEN/);
  assert.equal(variantWords(new GameRecord(INITIAL_FEN)), '');
  assert.equal(variantWords(new GameRecord('r5kr/8/8/8/8/8/8/4K3 w ha - 0 1')), 'Chess960');
});
