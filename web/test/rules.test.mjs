// SPDX-License-Identifier: GPL-3.0-or-later
// The page's game record: how games end, castling as engines write it, PGN.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { GameRecord, INITIAL_FEN, recordFromSan } from '../src/chess.js';

test('the end of a game by the rules', () => {
  const cases = [
    { fen: INITIAL_FEN, moves: 'f2f3 e7e5 g2g4 d8h4', end: { result: '0-1', reason: 'checkmate' } },
    { fen: '7k/8/6K1/8/8/8/8/5Q2 w - - 0 1', moves: 'f1f7', end: { result: '1/2-1/2', reason: 'stalemate' } },
    { fen: '8/8/8/4k3/8/8/8/4K1N1 w - - 0 1', moves: '', end: { result: '1/2-1/2', reason: 'insufficient material' } },
    { fen: INITIAL_FEN, moves: 'g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8', end: { result: '1/2-1/2', reason: 'threefold repetition' } },
    { fen: INITIAL_FEN, moves: 'g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1', end: null },
    { fen: '8/8/8/4k3/8/8/R7/4K3 w - - 99 80', moves: 'a2a3', end: { result: '1/2-1/2', reason: 'fifty-move rule' } },
    { fen: '8/8/8/4k3/8/8/P7/4K3 w - - 99 80', moves: 'a2a3', end: null },
    { fen: '8/8/8/4k3/8/8/8/R3K3 w - - 0 1', moves: 'a1a8', end: null },
  ];
  for (const c of cases) {
    const record = new GameRecord(c.fen);
    for (const uci of c.moves.split(' ').filter(Boolean)) assert.ok(record.play(uci), `${uci} in ${c.fen}`);
    assert.deepEqual(record.ending(), c.end, `${c.fen} after ${c.moves}`);
  }
});

test('castling is the king\'s two-square step both ways; moves against the rules are refused', () => {
  const fen = 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1';
  for (const [uci, san, engineText] of [['e1g1', 'O-O', 'e1g1'], ['e1h1', 'O-O', 'e1g1'], ['e1c1', 'O-O-O', 'e1c1'], ['e1a1', 'O-O-O', 'e1c1']]) {
    const record = new GameRecord(fen);
    assert.ok(record.play(uci));
    assert.deepEqual(record.moves, [{ uci: engineText, san }]);
    assert.equal(record.uciPosition(), `position fen ${fen} moves ${engineText}`);
  }
  const record = new GameRecord(fen);
  for (const bad of ['e1e3', 'a8a7', 'e1g2', 'zz', '']) assert.equal(record.play(bad), false, bad);
  assert.equal(record.moves.length, 0);
});

test('PGN of a game from a set-up position replays to its end', () => {
  const record = new GameRecord('r3k2r/8/8/8/8/8/4P3/R3K2R w KQkq - 0 1');
  for (const uci of ['e2e4', 'e8c8', 'e1g1', 'd8d1', 'f1d1']) assert.ok(record.play(uci));
  const text = record.pgn({ Event: 'Test', White: 'Player', Black: 'Tarquen' }, '*');
  const [game] = parsePgn(text);
  assert.equal(game.headers.get('FEN'), record.startFen);
  const sans = [...game.moves.mainline()].map((n) => n.san);
  assert.deepEqual(sans, ['e4', 'O-O-O', 'O-O', 'Rd1', 'Rfxd1']);
  assert.ok(startingPosition(game.headers).isOk);
  const replay = recordFromSan(game.headers.get('FEN'), sans);
  assert.equal(replay.fen, record.fen);
});
