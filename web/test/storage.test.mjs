// SPDX-License-Identifier: GPL-3.0-or-later
// What the page reads back from storage: each stored value gives nothing or
// a fully valid game, and the page's text for a game never throws on it.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { INITIAL_FEN } from '../src/chess.js';
import { chess960Fen } from '../src/chess960.js';
import { LEVELS, TIME_CONTROLS, UNREADABLE_GAME_KEY, GAME_KEY } from '../src/config.js';
import { gameStatus, pgnTags, pgnText, playerName, resultWords } from '../src/format.js';
import { REASONS, isResult } from '../src/game.js';
import { Store, decodeGame, decodeSettings, encodeGame } from '../src/storage.js';

const good = {
  version: 2,
  startFen: INITIAL_FEN,
  moves: ['e2e4', 'e7e5', 'g1f3'],
  human: 'white',
  levels: [{ ply: 0, level: 2 }, { ply: 2, level: 4 }],
  tc: 4,
  result: null,
  date: '2026-12-16T19:00:00.000Z',
  clock: { white: 290000, black: 301000 },
};
const v1 = { version: 1, startFen: INITIAL_FEN, moves: ['d2d4'], human: 'black', level: 1, tc: 8, result: null, date: '2026-01-02T03:04:05.000Z', clock: null };
const text = (o) => JSON.stringify(o);
const with_ = (change) => text({ ...good, ...change });
// Chess960 from start 0: the f-rooks step aside, both sides castle short.
const castled960 = { variant: 'chess960', startFen: chess960Fen(0), moves: ['f2f4', 'f7f5', 'f1f2', 'f8f7', 'g1h1', 'g8h8'] };
const italian = ['e2e4', 'e7e5', 'g1f3', 'g8f6', 'f1c4', 'f8c5'];

// The stored text, and whether a game comes out of it.
const cases = [
  ['nothing stored', null, 'none'],
  ['not JSON', '{"version": 2, "moves": [', 'problem'],
  ['a number', '42', 'problem'],
  ['a string', '"a game"', 'problem'],
  ['an array', '[1, 2]', 'problem'],
  ['JSON null', 'null', 'problem'],
  ['the game as the page writes it', text(good), 'game'],
  ['a game of version 1', text(v1), 'game'],
  ['a version-1 game with a level out of range', text({ ...v1, level: 9 }), 'problem'],
  ['a game of a later version', with_({ version: 3 }), 'problem'],
  ['a game without a version', with_({ version: undefined }), 'problem'],
  ['without date', with_({ date: undefined }), 'problem'],
  ['a date that is not one', with_({ date: 'yesterday' }), 'problem'],
  ['a date of markup', with_({ date: '<img src=x onerror=alert(1)>' }), 'problem'],
  ['a result without a reason', with_({ result: { result: '1-0' } }), 'problem'],
  ['a reason of markup', with_({ result: { result: '1-0', reason: '<b>x</b>' } }), 'problem'],
  ['a draw won', with_({ result: { result: '1-0', reason: 'stalemate' } }), 'problem'],
  ['a finished game', with_({ result: { result: '0-1', reason: 'time' } }), 'game'],
  ['clock {}', with_({ clock: {} }), 'problem'],
  ['a clock of strings', with_({ clock: { white: '1:00', black: '1:00' } }), 'problem'],
  ['a negative clock', with_({ clock: { white: -5, black: 1000 } }), 'problem'],
  ['no clock under a time control', with_({ clock: null }), 'problem'],
  ['a clock without a time control', with_({ tc: 8 }), 'problem'],
  ['no clock without a time control', with_({ tc: 8, clock: null }), 'game'],
  ['an illegal move', with_({ moves: ['e2e4', 'e7e5', 'e1e3'] }), 'problem'],
  ['a move that is not text', with_({ moves: ['e2e4', 7] }), 'problem'],
  ['moves that are not a list', with_({ moves: 'e2e4 e7e5' }), 'problem'],
  ['a start that is not a position', with_({ startFen: 'not a fen' }), 'problem'],
  ['a start without kings', with_({ startFen: '8/8/8/8/8/8/8/8 w - - 0 1', moves: [] }), 'problem'],
  ['a side that is neither', with_({ human: 'both' }), 'problem'],
  ['a level out of range', with_({ levels: [{ ply: 0, level: LEVELS.length }] }), 'problem'],
  ['a level that is not a number', with_({ levels: [{ ply: 0, level: '2' }] }), 'problem'],
  ['no levels', with_({ levels: [] }), 'problem'],
  ['a level change beyond the moves', with_({ levels: [{ ply: 0, level: 2 }, { ply: 9, level: 3 }] }), 'problem'],
  ['level changes out of order', with_({ levels: [{ ply: 0, level: 2 }, { ply: 2, level: 3 }, { ply: 1, level: 1 }] }), 'problem'],
  ['a time control out of range', with_({ tc: TIME_CONTROLS.length }), 'problem'],
  ['a time control of -1', with_({ tc: -1 }), 'problem'],
  ['a Chess960 game as the page writes it', with_(castled960), 'game'],
  ['start 518 as Chess960, castling king takes rook', with_({ variant: 'chess960', moves: [...italian, 'e1h1'] }), 'game'],
  ['start 518 as Chess960, castling as the king\'s step', with_({ variant: 'chess960', moves: [...italian, 'e1g1'] }), 'problem'],
  ['a standard game that says so', with_({ variant: 'standard', moves: [...italian, 'e1g1'] }), 'game'],
  ['a variant this page does not play', with_({ variant: 'atomic' }), 'problem'],
  ['a variant of markup', with_({ variant: '<img src=x onerror=alert(1)>' }), 'problem'],
  ['a variant that is not text', with_({ variant: { chess960: true } }), 'problem'],
  ['a variant of null', with_({ variant: null }), 'problem'],
  ['a fractional time control', with_({ tc: 1.5 }), 'problem'],
];

test('each stored value gives nothing or a fully valid game, and its text never throws', () => {
  for (const [what, stored, expect] of cases) {
    const decoded = decodeGame(stored);
    const got = decoded.problem ? 'problem' : decoded.game ? 'game' : 'none';
    assert.equal(got, expect, what);
    if (decoded.problem) assert.equal(typeof decoded.problem, 'string', what);
    if (!decoded.game) continue;
    const g = decoded.game;
    assert.ok(['white', 'black'].includes(g.human), what);
    assert.ok(LEVELS[g.levels[g.levels.length - 1].level], what);
    assert.ok(TIME_CONTROLS[g.tc], what);
    assert.ok(g.result === null || isResult(g.result), what);
    assert.ok(!Number.isNaN(Date.parse(g.date)), what);
    if (TIME_CONTROLS[g.tc].base) assert.ok(Number.isFinite(g.times.white) && Number.isFinite(g.times.black), what);
    else assert.equal(g.times, null, what);
    // Everything the page says of a game.
    assert.equal(typeof gameStatus(g), 'string', what);
    assert.ok(playerName(g, 'white') && playerName(g, 'black'), what);
    assert.match(pgnText(g), /\[Result "/, what);
    assert.match(pgnTags(g).Date, /^\d{4}\.\d\d\.\d\d$/, what);
    // What the page writes back reads the same.
    const again = decodeGame(encodeGame(g, g.times)).game;
    assert.equal(again.record.fen, g.record.fen, what);
    assert.equal(again.record.chess960, g.record.chess960, what);
    assert.deepEqual(again.levels, g.levels, what);
  }
});

test('a stored game keeps its rules: Chess960 as stored, standard when older games say nothing', () => {
  const chess960 = decodeGame(with_(castled960)).game;
  assert.equal(chess960.record.chess960, true);
  assert.deepEqual(chess960.record.moves.slice(-2), [{ uci: 'g1h1', san: 'O-O' }, { uci: 'g8h8', san: 'O-O' }]);
  assert.match(pgnText(chess960), /\[Variant "Chess960"\]/);
  assert.match(encodeGame(chess960, chess960.times), /"variant":"chess960"/);
  for (const stored of [text(good), text(v1)]) {
    const { game } = decodeGame(stored);
    assert.equal(game.record.chess960, false);
    assert.doesNotMatch(pgnText(game), /Variant/);
  }
});

test('a game of version 1 keeps its moves and its one level', () => {
  const { game } = decodeGame(text(v1));
  assert.deepEqual(game.record.moves.map((m) => m.san), ['d4']);
  assert.deepEqual(game.levels, [{ ply: 0, level: 1 }]);
  assert.equal(game.human, 'black');
});

test('a stored game that cannot be read is kept aside, not dropped', () => {
  const items = new Map([[GAME_KEY, with_({ date: undefined })]]);
  const storage = {
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
    removeItem: (k) => items.delete(k),
  };
  const loaded = new Store(storage).loadGame();
  assert.equal(loaded.game, null);
  assert.match(loaded.problem, /date/);
  assert.equal(items.get(UNREADABLE_GAME_KEY), with_({ date: undefined }));
  assert.equal(items.has(GAME_KEY), false);
  // Storage that refuses every call: the page goes on without it.
  const refusing = new Store({ getItem() { throw new Error('denied'); }, setItem() { throw new Error('full'); }, removeItem() { throw new Error('denied'); } });
  assert.deepEqual(refusing.loadGame(), { game: null });
  assert.equal(refusing.write(GAME_KEY, 'x'), false);
});

test('every result the page can write is said in words', () => {
  for (const [reason, kind] of REASONS) {
    for (const result of kind === 'draw' ? ['1/2-1/2'] : ['1-0', '0-1']) {
      assert.ok(isResult({ result, reason }));
      assert.match(resultWords({ result, reason }), kind === 'draw' ? /^Draw by / : /^(White|Black) wins /);
    }
  }
});

test('settings that cannot be read take their defaults field by field', () => {
  const defaults = { showThinking: false, analysisEngine: true, muted: false, lastGame: null };
  const table = [
    [null, defaults],
    ['7', defaults],
    ['"on"', defaults],
    ['not json', defaults],
    ['{"showThinking": "yes", "analysisEngine": 0, "muted": "yes"}', defaults],
    ['{"showThinking": true, "analysisEngine": false, "muted": true}', { showThinking: true, analysisEngine: false, muted: true, lastGame: null }],
    ['{"lastGame": {"side": "black", "level": 3, "tc": 2}}', { ...defaults, lastGame: { side: 'black', level: 3, tc: 2 } }],
    ['{"lastGame": {"side": "black", "level": 30, "tc": 2}}', defaults],
    ['{"lastGame": {"side": "<i>", "level": 3, "tc": 2}}', defaults],
    ['{"lastGame": 5}', defaults],
  ];
  for (const [stored, expect] of table) assert.deepEqual(decodeSettings(stored), expect, String(stored));
});
