// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of the browser build (run by tools/measure-web):
//  - search speed in the browser against the native engine, the same
//    positions in the same run, taken in turns;
//  - how soon a running search answers isready and stop;
//  - the time from opening the page to the engine's first move;
//  - the bytes the page downloads, as sent and gzip-compressed;
//  - the time to review a game of 40 moves at the review's node budget: the
//    page's engine, the native engine, tools/review-games on one core and
//    on all (--review alone measures only this; --nodes N another budget).

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import os from 'node:os';
import { REVIEW_NODES, analyseRecord } from './src/review-engine.js';
import { importGames } from './src/review-pgn.js';
import { ROOT, benchPositions, searchInWorker, searchLatency, setUp, workerEngine } from './test/harness.mjs';
import { UciProcess } from './uci-process.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const DEPTH = option('--depth', 7);
const ROUNDS = option('--rounds', 2);
const STARTS = option('--starts', 3);
const NODES = option('--nodes', REVIEW_NODES);
const NATIVE = path.join(ROOT, 'build/release/tarquen');

const loadavg = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// The native engine through the same UCI conversation: nodes and ms per position.
async function searchNative(fens, depth) {
  const engine = new UciProcess(NATIVE, ['hash=16']);
  await engine.start();
  engine.send('setoption name OwnBook value false');
  const out = [];
  for (const fen of fens) {
    let last = null;
    engine.send('ucinewgame');
    await engine.go(`position fen ${fen}`, `go depth ${depth}`, (info) => {
      if (info.depth !== undefined && info.nodes !== undefined) last = info;
    });
    out.push({ nodes: last.nodes, ms: last.time });
  }
  await engine.quit();
  return out;
}

const total = (runs) => runs.reduce((a, r) => ({ nodes: a.nodes + r.nodes, ms: a.ms + r.ms }), { nodes: 0, ms: 0 });
const mnps = (t) => (t.nodes / t.ms / 1000).toFixed(2);

async function speed(site) {
  const fens = benchPositions();
  const page = await site.open();
  console.log(`search speed: the ${fens.length} bench positions to depth ${DEPTH}, ${ROUNDS} rounds in turns (load ${loadavg()})`);
  const best = { native: null, browser: null };
  for (let round = 1; round <= ROUNDS; round++) {
    const native = total(await searchNative(fens, DEPTH));
    const browser = total(await searchInWorker(page, fens, DEPTH));
    if (native.nodes !== browser.nodes) console.log(`  node counts differ: native ${native.nodes}, browser ${browser.nodes}`);
    console.log(`  round ${round}: native ${mnps(native)} M nodes/s, browser ${mnps(browser)} M nodes/s (${native.nodes} nodes)`);
    for (const [k, v] of Object.entries({ native, browser })) if (!best[k] || v.ms < best[k].ms) best[k] = v;
  }
  console.log(`  best: native ${mnps(best.native)} M nodes/s, browser ${mnps(best.browser)} M nodes/s: ` +
    `${Math.round((100 * best.native.ms) / best.browser.ms)}% of native (load ${loadavg()})`);
  await page.close();
}

async function latency(site) {
  const page = await site.open();
  const runs = [];
  for (let i = 0; i < 5; i++) runs.push(await searchLatency(page));
  const list = (k) => runs.map((r) => Math.round(r[k])).join(', ');
  console.log(`a running search answers isready in ${list('ready')} ms, stop in ${list('stop')} ms (load ${loadavg()})`);
  await page.close();
}

async function firstMove(site) {
  const times = [];
  let files = null;
  for (let i = 0; i < STARTS; i++) {
    const context = await site.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    const sizes = new Map();
    page.on('response', async (r) => {
      if (!r.url().startsWith(site.url)) return;
      try {
        sizes.set(r.url().slice(site.url.length).split('?')[0] || 'index.html', await r.buffer());
      } catch {
        // A response without a body (a redirect) counts nothing.
      }
    });
    await page.goto(site.url + '?side=black');
    await page.waitForFunction(() => window.tarquen.marks.firstEngineMove, { timeout: 30000 });
    times.push(await page.evaluate(() => window.tarquen.marks.firstEngineMove));
    files = sizes;
    await context.close();
  }
  times.sort((a, b) => a - b);
  console.log(`page opened to the engine's first move (as White, from its book): median ${Math.round(times[Math.floor(times.length / 2)])} ms ` +
    `of ${times.map(Math.round).join(', ')} ms (load ${loadavg()})`);
  let raw = 0;
  let gz = 0;
  console.log('download of the page:');
  for (const [name, body] of [...files.entries()].sort()) {
    const z = zlib.gzipSync(body, { level: 9 }).length;
    raw += body.length;
    gz += z;
    console.log(`  ${name.padEnd(20)} ${String(body.length).padStart(8)} bytes, ${String(z).padStart(7)} gzip-compressed`);
  }
  console.log(`  total ${raw} bytes (${(raw / 1024).toFixed(0)} KB), ${gz} gzip-compressed (${(gz / 1024).toFixed(0)} KB)`);
}

// The first 40 moves of a game of the results (Fairy-Max against Tarquen).
function fortyMoves() {
  const { record } = importGames(fs.readFileSync(path.join(ROOT, 'results/fairymax.pgn'), 'utf8'))[1];
  record.undo(record.moves.length - 80);
  const pgn = record.moves.map((m, i) => (i % 2 ? '' : `${i / 2 + 1}. `) + m.san).join(' ') + ' *\n';
  return { record, pgn };
}

async function reviewTime(site) {
  const { record, pgn } = fortyMoves();
  const seconds = (t) => ((performance.now() - t) / 1000).toFixed(1);
  console.log(`review of a game of 40 moves (81 positions) at ${NODES} nodes a position (load ${loadavg()}):`);
  const page = await site.open();
  const browser = await workerEngine(page);
  let t = performance.now();
  await analyseRecord(browser, record, { nodes: NODES });
  console.log(`  browser (the page's engine in a worker): ${seconds(t)} s (load ${loadavg()})`);
  await browser.close();
  await page.close();
  if (!fs.existsSync(NATIVE)) return;
  const file = path.join(os.tmpdir(), `forty-moves-${process.pid}.pgn`);
  fs.writeFileSync(file, pgn);
  for (const jobs of [1, os.availableParallelism()]) {
    t = performance.now();
    execFileSync(path.join(ROOT, 'tools/review-games'), ['--nodes', String(NODES), '--jobs', String(jobs), '-o', '/dev/null', file], { stdio: 'ignore' });
    console.log(`  tools/review-games, ${jobs} engine${jobs > 1 ? 's' : ''}: ${seconds(t)} s (load ${loadavg()})`);
  }
  fs.unlinkSync(file);
}

const site = await setUp();
try {
  if (args.includes('--review')) {
    await reviewTime(site);
    process.exit(0);
  }
  if (fs.existsSync(NATIVE)) await speed(site);
  else console.log(`no ${NATIVE}: build it (cmake --preset release && cmake --build --preset release) for the speed figures`);
  await latency(site);
  await firstMove(site);
  await reviewTime(site);
} finally {
  await site.close();
}
