// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's start with a stand-in worker and timers the test fires by
// hand: the deadline of a start that was given up never ends a later engine.
// And the info lines it reads.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Engine, parseInfo } from '../src/engine.js';
import { wdlText } from '../src/format.js';

// Workers that answer uci and isready (or stay silent), and timers fired by
// hand.
function makeWorld() {
  const timers = [];
  const workers = [];
  const w = {
    timers,
    workers,
    answer: true,
    createWorker() {
      const worker = {
        sent: [],
        terminated: false,
        postMessage(line) {
          this.sent.push(line);
          const reply = { uci: 'uciok', isready: 'readyok' }[line];
          if (reply && w.answer && !this.terminated) queueMicrotask(() => this.onmessage && this.onmessage({ data: reply }));
        },
        terminate() { this.terminated = true; },
      };
      workers.push(worker);
      return worker;
    },
    setTimeout(fn, ms) {
      timers.push({ fn, ms, cleared: false });
      return timers.length - 1;
    },
    clearTimeout(id) { timers[id].cleared = true; },
    fireAll() {
      for (const t of timers) if (!t.cleared) t.fn();
    },
  };
  return w;
}

function engineIn(w) {
  const failures = [];
  const engine = new Engine({ workerUrl: 'engine-worker.js', onFail: (r) => failures.push(r), world: w });
  return { engine, failures };
}

test('a start that failed fast leaves no deadline to end the restarted engine', async () => {
  const w = makeWorld();
  const { engine, failures } = engineIn(w);
  w.answer = false;
  const first = engine.start();
  w.workers[0].onerror({ message: 'no memory' });
  await assert.rejects(first);
  assert.deepEqual(failures, ['no memory']);
  w.answer = true;
  await engine.start();
  assert.ok(engine.up);
  w.fireAll();  // 20 s later
  assert.ok(engine.up, 'the restarted engine still runs');
  assert.equal(engine.failed, false);
  assert.deepEqual(failures, ['no memory']);
  assert.equal(w.workers[1].terminated, false);
});

test('a start given up for another takes its deadline with it', async () => {
  const w = makeWorld();
  const { engine, failures } = engineIn(w);
  w.answer = false;
  engine.start().catch(() => {});
  w.answer = true;
  await engine.start();
  w.fireAll();
  assert.ok(engine.up);
  assert.deepEqual(failures, []);
  assert.equal(w.workers[0].terminated, true);
});

test('a start that never answers fails at its deadline, once', async () => {
  const w = makeWorld();
  const { engine, failures } = engineIn(w);
  w.answer = false;
  const start = engine.start();
  w.fireAll();
  await assert.rejects(start);
  w.fireAll();
  assert.deepEqual(failures, ['the engine did not start']);
  assert.equal(engine.up, false);
  assert.equal(w.workers[0].terminated, true);
});

test('info lines read with their chances and bounds, in either order; the chances shown from White\'s side', () => {
  const cases = [
    ['info depth 9 seldepth 14 score cp 35 nodes 1000 nps 2000 time 500 pv e2e4 e7e5', { depth: 9, score: { cp: 35 }, wdl: undefined, bound: undefined, pv: ['e2e4', 'e7e5'] }],
    ['info depth 9 score cp 35 wdl 300 550 150 lowerbound nodes 10 pv e2e4', { depth: 9, score: { cp: 35 }, wdl: [300, 550, 150], bound: 'lowerbound', pv: ['e2e4'] }],
    ['info depth 3 score mate -2 upperbound wdl 0 0 1000 nodes 10 pv g8f6', { depth: 3, score: { mate: -2 }, wdl: [0, 0, 1000], bound: 'upperbound', pv: ['g8f6'] }],
  ];
  for (const [line, want] of cases) {
    const info = parseInfo(line);
    assert.deepEqual({ depth: info.depth, score: info.score, wdl: info.wdl, bound: info.bound, pv: info.pv }, want, line);
  }
  const pos = (turn) => ({ turn });
  assert.equal(wdlText({ wdl: [300, 550, 150], pos: pos('white') }), 'W 30% D 55% L 15%');
  assert.equal(wdlText({ wdl: [300, 550, 150], pos: pos('black') }), 'W 15% D 55% L 30%');
  assert.equal(wdlText({ pos: pos('white') }), '');
  assert.equal(wdlText({ wdl: [300, 'x', 150], pos: pos('white') }), '');
});
