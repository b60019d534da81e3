// SPDX-License-Identifier: GPL-3.0-or-later
// The page's game review for a whole PGN file on the desktop (run by
// tools/review-games): every position analysed by the native engine at the
// page's node budget, one engine process per core taking the positions in
// turn (each search starts from a cleared table, so which process searches
// a position does not matter), the games written in their order as
// annotated PGN. The figures come from the page's own
// modules (web/src/review*.js), so both give the same numbers.
//   tools/review-games [--nodes N] [--jobs N] [--engine PATH] [-o OUT.pgn] FILE.pgn

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { REVIEW_HASH_MB, REVIEW_NODES, analysePosition, gatherAnalysis, prepareEngine, reviewAnalysed } from './src/review-engine.js';
import { pgnReader, reviewedPgn, unreviewedPgn } from './src/review-pgn.js';
import { UciProcess } from './uci-process.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const USAGE = 'usage: tools/review-games [--nodes N] [--jobs N] [--engine PATH] [-o OUT.pgn] FILE.pgn';

function die(text) {
  process.stderr.write(`review-games: ${text}\n`);
  process.exit(2);
}

function positiveInteger(name, text) {
  if (!/^[1-9]\d{0,9}$/.test(text || '')) die(`${name} needs a whole number above 0\n${USAGE}`);
  return Number(text);
}

function parseArgs(argv) {
  const o = { nodes: REVIEW_NODES, jobs: os.availableParallelism(), engine: path.join(ROOT, 'build/release/tarquen'), out: null, file: null };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--nodes') o.nodes = positiveInteger(a, argv[++i]);
    else if (a === '--jobs') o.jobs = positiveInteger(a, argv[++i]);
    else if (a === '--engine') o.engine = path.resolve(argv[++i] || die(USAGE));
    else if (a === '-o') o.out = argv[++i] || die(USAGE);
    else if (a === '-h' || a === '--help') {
      process.stdout.write(USAGE + '\n');
      process.exit(0);
    } else if (!o.file && !a.startsWith('-')) o.file = a;
    else die(`unknown argument ${a}\n${USAGE}`);
  }
  if (!o.file) die(USAGE);
  if (!fs.existsSync(o.engine)) die(`no engine at ${o.engine} (build it: cmake --preset release && cmake --build --preset release)`);
  return o;
}

const opts = parseArgs(process.argv.slice(2));
const size = fs.statSync(opts.file).size;
const input = fs.createReadStream(opts.file, { encoding: 'utf8' });
const output = opts.out ? fs.createWriteStream(opts.out) : process.stdout;

// Games read and waiting for an engine, in their order; the reading pauses
// while enough wait.
const waiting = [];
let readCount = 0;
let readDone = false;
let readError = null;
let wakers = [];
const wake = () => {
  for (const w of wakers) w();
  wakers = [];
};
const reader = pgnReader(
  (game, parsed) => waiting.push({ index: readCount++, game, parsed }),
  (reason) => {
    readError = reason;
    input.destroy();
    readDone = true;
    wake();
  });
input.on('data', (chunk) => {
  reader.push(chunk);
  if (waiting.length > 4 * opts.jobs) input.pause();
  wake();
});
input.on('end', () => {
  reader.end();
  readDone = true;
  wake();
});
input.on('error', (e) => die(e.message));

async function nextGame() {
  for (;;) {
    if (waiting.length) {
      const next = waiting.shift();
      if (waiting.length <= 2 * opts.jobs && !readDone) input.resume();
      return next;
    }
    if (readDone) return null;
    await new Promise((r) => wakers.push(r));
  }
}

// The annotated games, written in their order as they are done.
const finished = new Map();
let written = 0;
function finish(index, text) {
  finished.set(index, text);
  while (finished.has(written)) {
    output.write(finished.get(written) + '\n');
    finished.delete(written++);
  }
}

// Progress on stderr: one line kept up to date on a terminal, a line per
// game otherwise.
const started = Date.now();
let positions = 0;
let reviewed = 0;
let skipped = 0;
function progress(force) {
  if (!process.stderr.isTTY && !force) return;
  const seconds = (Date.now() - started) / 1000;
  const share = size ? Math.round((100 * input.bytesRead) / size) : 100;
  const text = `review-games: ${reviewed} games reviewed${skipped ? `, ${skipped} not` : ''}, ${positions} positions ` +
    `(${(positions / Math.max(seconds, 0.001)).toFixed(1)}/s), ${share}% of the file read, ${opts.jobs} engines`;
  process.stderr.write(process.stderr.isTTY ? `\r${text}\x1b[K` : text + '\n');
}

// Games whose positions are being handed out or searched, oldest first.
const open = [];

function skip({ index, game, parsed }) {
  skipped++;
  process.stderr.write(`${process.stderr.isTTY ? '\n' : ''}review-games: game ${index + 1} not reviewed: ${game.error}\n`);
  finish(index, unreviewedPgn(parsed, game.error));
}

// The next position to search: { job, i }, or null at the end.
async function nextTask() {
  for (;;) {
    const job = open.find((j) => j.next < j.results.length);
    if (job) return { job, i: job.next++ };
    const item = await nextGame();
    if (!item) return null;
    if (item.game.record) open.push({ ...item, next: 0, left: item.game.record.positions.length, results: Array(item.game.record.positions.length) });
    else skip(item);
  }
}

async function work() {
  const engine = new UciProcess(opts.engine, [`hash=${REVIEW_HASH_MB}`]);
  await engine.start();
  prepareEngine(engine);
  for (let task = await nextTask(); task; task = await nextTask()) {
    const { job, i } = task;
    job.results[i] = await analysePosition(engine, job.game.record, i, opts.nodes);
    positions++;
    progress(false);
    if (--job.left > 0) continue;
    open.splice(open.indexOf(job), 1);
    const analysis = gatherAnalysis(job.results);
    reviewed++;
    finish(job.index, reviewedPgn(job.game, analysis, reviewAnalysed(job.game.record, analysis), opts.nodes));
    progress(true);
  }
  await engine.quit();
}

try {
  await Promise.all(Array.from({ length: opts.jobs }, work));
} catch (e) {
  die(e.message);
}
if (opts.out) await new Promise((r) => output.end(r));
if (process.stderr.isTTY) process.stderr.write('\n');
const seconds = ((Date.now() - started) / 1000).toFixed(1);
process.stderr.write(`review-games: ${reviewed} games and ${positions} positions reviewed in ${seconds} s at ${opts.nodes} nodes a position\n`);
if (readError) die(readError);
