// SPDX-License-Identifier: GPL-3.0-or-later
// The engine in the browser is the same engine: the bench positions give the
// native bench program's node counts, and a search hears "isready" and "stop"
// at once.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { ROOT, benchPositions, searchInWorker, searchLatency, setUp } from './harness.mjs';

let site;
before(async () => { site = await setUp(); });
after(async () => { await site.close(); });

const NATIVE_BENCH = path.join(ROOT, 'build/release/bench');

test('the bench positions at depth 5 give the native node counts', { skip: !fs.existsSync(NATIVE_BENCH) && 'no build/release/bench' }, async () => {
  const native = execFileSync(NATIVE_BENCH, { encoding: 'utf8' })
    .split('\n')
    .map((l) => /^\s*\d+\s+\S+\s+-?\d+\s+(\d+)$/.exec(l))
    .filter(Boolean)
    .map((m) => Number(m[1]));
  const fens = benchPositions();
  assert.equal(native.length, fens.length);
  const page = await site.open();
  const browser = await searchInWorker(page, fens, 5);
  assert.deepEqual(browser.map((r) => r.nodes), native);
});

test('a running search answers isready and stop at once', async () => {
  const page = await site.open();
  const times = await searchLatency(page);
  // About 20 ms on an idle machine: the search lets the browser run that often.
  assert.ok(times.ready < 500, `readyok after ${times.ready} ms`);
  assert.ok(times.stop < 500, `bestmove after ${times.stop} ms`);
});
