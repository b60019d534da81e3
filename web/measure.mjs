// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of the browser build (run by tools/measure-web):
//  - search speed in the browser against the native engine, the same
//    positions in the same run, taken in turns;
//  - how soon a running search answers isready and stop;
//  - the time from opening the page to the engine's first move;
//  - the bytes the page downloads, as sent and gzip-compressed.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { ROOT, benchPositions, searchInWorker, searchLatency, setUp } from './test/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const DEPTH = option('--depth', 7);
const ROUNDS = option('--rounds', 2);
const STARTS = option('--starts', 3);
const NATIVE = path.join(ROOT, 'build/release/tarquen');

const loadavg = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// The native engine through the same UCI conversation: nodes and ms per position.
function searchNative(fens, depth) {
  return new Promise((resolve, reject) => {
    const engine = spawn(NATIVE, ['hash=16'], { cwd: path.dirname(NATIVE), stdio: ['pipe', 'pipe', 'inherit'] });
    const out = [];
    let last = null;
    let buffer = '';
    let next = 0;
    const ask = () => {
      if (next === fens.length) {
        engine.stdin.end('quit\n');
        resolve(out);
        return;
      }
      engine.stdin.write(`ucinewgame\nposition fen ${fens[next++]}\ngo depth ${depth}\n`);
    };
    engine.stdout.on('data', (chunk) => {
      buffer += chunk;
      let i;
      while ((i = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 1);
        if (line.startsWith('info depth')) last = line;
        if (line.startsWith('uciok')) ask();
        if (line.startsWith('bestmove')) {
          out.push({ nodes: Number(/ nodes (\d+)/.exec(last)[1]), ms: Number(/ time (\d+)/.exec(last)[1]) });
          ask();
        }
      }
    });
    engine.on('error', reject);
    engine.stdin.write('uci\nsetoption name OwnBook value false\n');
  });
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

const site = await setUp();
try {
  if (fs.existsSync(NATIVE)) await speed(site);
  else console.log(`no ${NATIVE}: build it (cmake --preset release && cmake --build --preset release) for the speed figures`);
  await latency(site);
  await firstMove(site);
} finally {
  await site.close();
}
