// SPDX-License-Identifier: GPL-3.0-or-later
// The clock on an injected time source, and the rule of whose clock runs.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ChessClock, formatClock, runningSide } from '../src/clock.js';

// Steps: [time in ms, action, argument], then the times left expected.
const cases = [
  {
    what: 'the side to move loses time; a move adds the increment',
    base: 60000, inc: 2000,
    steps: [[0, 'run', 'white'], [5000, 'moved', 'white'], [5000, 'run', 'black'], [8000, 'moved', 'black'], [8000, 'run', 'white']],
    at: 9000, left: { white: 56000, black: 59000 }, running: 'white',
  },
  {
    what: 'a paused clock loses nothing, and runs on from where it stopped',
    base: 60000, inc: 0,
    steps: [[0, 'run', 'black'], [1000, 'pause'], [50000, 'run', 'black']],
    at: 51000, left: { white: 60000, black: 58000 }, running: 'black',
  },
  {
    what: 'running the side already running keeps its start',
    base: 60000, inc: 0,
    steps: [[0, 'run', 'white'], [3000, 'run', 'white'], [4000, 'run', 'white']],
    at: 6000, left: { white: 54000, black: 60000 }, running: 'white',
  },
  {
    what: 'run(null) stops both',
    base: 60000, inc: 0,
    steps: [[0, 'run', 'white'], [2000, 'run', null]],
    at: 9000, left: { white: 58000, black: 60000 }, running: null,
  },
  {
    what: 'a restored clock starts from its saved times',
    base: 60000, inc: 1000, times: { white: 12345, black: 999 },
    steps: [[100, 'run', 'black']],
    at: 600, left: { white: 12345, black: 499 }, running: 'black',
  },
  {
    what: 'time left never goes below zero',
    base: 1000, inc: 0,
    steps: [[0, 'run', 'white']],
    at: 5000, left: { white: 0, black: 1000 }, running: 'white', flagged: 'white',
  },
];

test('the clock over start, move, increment, pause and restore', () => {
  for (const c of cases) {
    let now = 0;
    const clock = new ChessClock(c.base, c.inc, () => now, c.times || null);
    for (const [t, action, arg] of c.steps) {
      now = t;
      clock[action](arg);
    }
    now = c.at;
    assert.deepEqual(clock.toJSON(), c.left, c.what);
    assert.equal(clock.running, c.running, c.what);
    for (const side of ['white', 'black']) assert.equal(clock.flagged(side), side === c.flagged, `${c.what}: ${side} flagged`);
    // Saved and restored, the clock goes on with the same times.
    const again = new ChessClock(c.base, c.inc, () => now, clock.toJSON());
    assert.deepEqual(again.toJSON(), c.left, c.what);
  }
});

test('the player\'s clock runs on the player\'s turn; the engine\'s only while it can think', () => {
  const table = [
    [{ turn: 'white', human: 'white', over: false, engineCanThink: true }, 'white'],
    [{ turn: 'white', human: 'white', over: false, engineCanThink: false }, 'white'],
    [{ turn: 'black', human: 'white', over: false, engineCanThink: true }, 'black'],
    [{ turn: 'black', human: 'white', over: false, engineCanThink: false }, null],
    [{ turn: 'white', human: 'black', over: false, engineCanThink: false }, null],
    [{ turn: 'white', human: 'white', over: true, engineCanThink: true }, null],
    [{ turn: 'black', human: 'white', over: true, engineCanThink: true }, null],
  ];
  for (const [state, side] of table) assert.equal(runningSide(state), side, JSON.stringify(state));
});

test('clock text', () => {
  const table = [[0, '0:00.0'], [9999, '0:09.9'], [10000, '0:10'], [65000, '1:05'], [3600000, '1:00:00'], [-5, '0:00.0'], [NaN, '0:00.0']];
  for (const [ms, shown] of table) assert.equal(formatClock(ms), shown, String(ms));
});
