// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's start with a stand-in worker and timers the test fires by
// hand: the deadline of a start that was given up never ends a later engine.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Engine } from '../src/engine.js';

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
