// SPDX-License-Identifier: GPL-3.0-or-later
// A game as data and what the page says of it: levels changed during the
// game and in its PGN, take-back, flag falls, the table size of the
// address, FEN errors in words.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parsePgn } from 'chessops/pgn';
import { GameRecord, positionFromFen } from '../src/chess.js';
import { hashFromAddress } from '../src/config.js';
import { fenProblem, localDate, pgnText } from '../src/format.js';
import { afterUndo, createGame, flagResult, setLevel, takeBackPlies } from '../src/game.js';

function play(game, ucis) {
  for (const uci of ucis.split(' ')) assert.ok(game.record.play(uci), uci);
}

test('a level changed during the game is in the PGN, from its move on', () => {
  const game = createGame({ human: 'white', level: 1, tc: 4, fen: '', date: '2026-12-16T12:00:00.000Z' });
  setLevel(game, 3);  // before any move: the game's level
  play(game, 'e2e4 e7e5');
  setLevel(game, 4);
  setLevel(game, 0);  // changed again at the same move: the last one counts
  play(game, 'g1f3 b8c6');
  const [pgn] = parsePgn(pgnText(game));
  assert.equal(pgn.headers.get('Level'), 'Strong club (UCI_Elo 1700), then Beginner (UCI_Elo 800) from 2.');
  assert.equal(pgn.headers.get('Black'), 'Tarquen (Beginner, Elo 800)');
  const nodes = [...pgn.moves.mainline()];
  assert.deepEqual(nodes[1].comments, ['Tarquen plays at Beginner (UCI_Elo 800) from here']);
  assert.equal(nodes.filter((n) => n.comments && n.comments.length).length, 1);
  // Taken back before the change: the change goes with the moves.
  game.record.undo(3);
  afterUndo(game);
  assert.deepEqual(game.levels, [{ ply: 0, level: 3 }, { ply: 1, level: 0 }]);
  game.record.undo(1);
  afterUndo(game);
  assert.deepEqual(game.levels, [{ ply: 0, level: 0 }]);
  setLevel(game, 0);
  assert.deepEqual(game.levels, [{ ply: 0, level: 0 }]);
});

test('take back: the player\'s last move and the reply, or nothing', () => {
  const table = [
    ['white', '', null, 0],
    ['white', 'e2e4', null, 1],
    ['white', 'e2e4 e7e5', null, 2],
    ['black', 'e2e4', null, 0],
    ['black', 'e2e4 e7e5', null, 1],
    ['black', 'e2e4 e7e5 g1f3', null, 2],
    ['white', 'e2e4 e7e5', { result: '0-1', reason: 'resignation' }, 0],
  ];
  for (const [human, moves, result, plies] of table) {
    const game = createGame({ human, level: 0, tc: 8, fen: '', date: '2026-12-16T12:00:00.000Z' });
    if (moves) play(game, moves);
    game.result = result;
    assert.equal(takeBackPlies(game), plies, `${human} after "${moves}"`);
  }
});

test('a flag fall loses unless the other side cannot mate', () => {
  const table = [
    ['4k3/8/8/8/8/8/8/R3K3 w - - 0 1', 'black', { result: '1-0', reason: 'time' }],
    ['4k3/8/8/8/8/8/8/R3K3 w - - 0 1', 'white', { result: '1/2-1/2', reason: 'time out with insufficient material' }],
    ['4k3/8/8/8/8/8/8/4KN2 w - - 0 1', 'black', { result: '1/2-1/2', reason: 'time out with insufficient material' }],
  ];
  for (const [fen, color, result] of table) assert.deepEqual(flagResult(color, new GameRecord(fen).pos), result, `${color} in ${fen}`);
});

test('the table size of the address is held to what the engine can have', () => {
  const table = [
    [null, 32, false], ['', 32, false], ['64', 64, false], ['1', 1, false], ['256', 256, false],
    ['1024', 256, true], ['0', 1, true], ['-5', 32, true], ['12abc', 32, true], ['<script>', 32, true],
  ];
  for (const [text, mb, noted] of table) {
    const got = hashFromAddress(text);
    assert.equal(got.mb, mb, String(text));
    assert.equal(!!got.note, noted, String(text));
  }
});

test('a refused FEN is explained in words, not codes', () => {
  const table = [
    ['not a position', /^not a FEN: /],
    ['', /^not a FEN: /],
    ['8/8/8/8/8/8/8/8 w - - 0 1', /no king|one king|empty/],
    ['4k3/4R3/8/8/8/8/8/4K3 w - - 0 1', /not to move is in check/],
    ['P3k3/8/8/8/8/8/8/4K3 w - - 0 1', /pawn stands on the first or last rank/],
    ['4k3/8/8/8/8/8/8/4K3 x - - 0 1', /side to move/],
  ];
  for (const [fen, words] of table) {
    const { pos, error } = positionFromFen(fen);
    assert.equal(pos, null, fen);
    const text = fenProblem(error);
    assert.match(text, words, fen);
    assert.doesNotMatch(text, /ERR_/, fen);
  }
});

test('the PGN date is the local date of the game', () => {
  const iso = '2026-12-16T23:30:00.000Z';
  const d = new Date(iso);
  const local = `${d.getFullYear()}.${String(d.getMonth() + 1).padStart(2, '0')}.${String(d.getDate()).padStart(2, '0')}`;
  assert.equal(localDate(iso), local);
  assert.equal(localDate('nonsense'), '????.??.??');
});
