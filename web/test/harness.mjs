// SPDX-License-Identifier: GPL-3.0-or-later
// What the browser tests share: the site served by tools/serve-web on a free
// port of 127.0.0.1, Debian's chromium driven by puppeteer-core, and the
// moves of a person: clicks and drags on the board's squares.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { parseInfo } from '../src/engine.js';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Starts the server; resolves with { url, close }.
export function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(ROOT, 'tools/serve-web'), '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    // A test or script that ends early takes the server with it.
    process.on('exit', () => server.kill());
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const m = text.match(/at (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) resolve({ url: m[1], close: () => server.kill() });
    });
    server.on('exit', (code) => reject(new Error(`serve-web ended (${code})`)));
  });
}

export async function launch() {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

// One server and one browser for a test file; each page gets a fresh
// profile (its own storage).
export async function setUp() {
  const server = await startServer();
  const browser = await launch();
  return {
    url: server.url,
    browser,
    // downloadPath: where the page's downloads go; init: a function run in
    // the page before its own scripts, at every load.
    async open(query = '', viewport = { width: 1280, height: 800 }, downloadPath = null, init = null) {
      const context = await browser.createBrowserContext(
        downloadPath ? { downloadBehavior: { policy: 'allow', downloadPath } } : {});
      return this.tab(context, query, viewport, init);
    },
    // Another page in a context: a second tab of the same browser profile.
    async tab(context, query = '', viewport = { width: 1280, height: 800 }, init = null) {
      const page = await context.newPage();
      page.errors = [];
      page.on('pageerror', (e) => page.errors.push(e.message));
      if (init) await page.evaluateOnNewDocument(init);
      await page.setViewport(viewport);
      await page.goto(server.url + query);
      await page.waitForFunction(() => window.tarquen && window.tarquen.engine.log.some((e) => e.line === 'readyok'), { timeout: 30000 });
      return page;
    },
    async close() {
      await browser.close();
      server.close();
    },
  };
}

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// The engine's conversation as the page logged it: ['> uci', '< uciok', ...].
// Imports a PGN into the review (closing the new-game dialog if open) and
// waits until its review is done: window.tarquen.review() then.
export async function importAndReview(page, pgn, { timeout = 120000 } = {}) {
  if (await page.$('#new-game[open]')) await page.click('#cancel-new-game');
  await page.click('#import-button');
  await page.waitForSelector('#import[open]');
  await page.$eval('#import-text', (el, text) => { el.value = text; }, pgn);
  await page.click('#import-review');
  await page.waitForFunction(() => window.tarquen.review() && window.tarquen.review().state === 'done', { timeout });
  return page.evaluate(() => window.tarquen.review());
}

export async function uciLog(page) {
  return page.evaluate(() => window.tarquen.engine.log.map((e) => `${e.dir} ${e.line}`));
}

export async function state(page) {
  return page.evaluate(() => ({
    fen: window.tarquen.fen(),
    moves: window.tarquen.moves(),
    result: window.tarquen.result(),
    status: document.getElementById('status').textContent,
    mode: window.tarquen.mode(),
  }));
}

// Waits for fn(state) to hold; returns that state.
export async function waitState(page, fn, timeout = 20000, what = 'the page') {
  const end = Date.now() + timeout;
  for (;;) {
    const s = await state(page);
    if (fn(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(s)}`);
    await sleep(50);
  }
}

// The centre of a square in page pixels, for the board's orientation.
export async function squareCenter(page, square) {
  const { x, y, size, orientation } = await page.evaluate(() => {
    const r = document.querySelector('cg-board').getBoundingClientRect();
    return { x: r.left, y: r.top, size: r.width, orientation: window.tarquen.orientation() };
  });
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]) - 1;
  const col = orientation === 'white' ? file : 7 - file;
  const row = orientation === 'white' ? 7 - rank : rank;
  return { x: x + (col + 0.5) * (size / 8), y: y + (row + 0.5) * (size / 8) };
}

export async function clickSquare(page, square) {
  const c = await squareCenter(page, square);
  await page.mouse.click(c.x, c.y);
}

// A move by two clicks: the piece, then its destination.
export async function clickMove(page, from, to) {
  await clickSquare(page, from);
  await clickSquare(page, to);
}

// A move by dragging the piece.
export async function dragMove(page, from, to) {
  const a = await squareCenter(page, from);
  const b = await squareCenter(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
}

// Starts a game through the new-game dialog. tc is the label shown.
export async function startGame(page, { side = 'white', level = 0, tc = '5 + 3', fen = '' } = {}) {
  if (!(await page.$('#new-game[open]'))) await page.click('#new-game-button');
  await page.waitForSelector('#new-game[open]');
  await page.click(`#new-game input[name=side][value=${side}]`);
  await page.click(`#new-game input[name=level][value="${level}"]`);
  await page.evaluate((label) => {
    const select = document.getElementById('time-control');
    select.value = [...select.options].find((o) => o.text === label).value;
  }, tc);
  await page.$eval('#start-fen', (el, value) => { el.value = value; }, fen);
  await page.click('#play');
  await page.waitForFunction(() => !document.querySelector('#new-game[open]'));
}

// The bench positions of the engine's own bench program (src/Bench.cpp).
export function benchPositions() {
  const text = fs.readFileSync(path.join(ROOT, 'src/Bench.cpp'), 'utf8');
  return [...text.matchAll(/^\s+"([^"]+)",$/gm)].map((m) => m[1]);
}

// Each position searched to depth by a worker of the page's own engine with
// a 16 MB table and a cleared one for each, as the bench program does: the
// last info line's nodes and time (ms) per position.
export async function searchInWorker(page, fens, depth) {
  return page.evaluate(async (positions, d) => {
    const worker = new Worker('engine-worker.js?hash=16', { type: 'module' });
    let waiting = null;
    let last = null;
    worker.onmessage = (e) => {
      if (typeof e.data !== 'string') return;
      if (e.data.startsWith('info depth')) last = e.data;
      if (waiting && e.data.startsWith(waiting.word)) waiting.resolve(e.data);
    };
    const ask = (line, word) => new Promise((resolve) => {
      waiting = { word, resolve };
      worker.postMessage(line);
    });
    await ask('uci', 'uciok');
    worker.postMessage('setoption name OwnBook value false');
    const out = [];
    for (const fen of positions) {
      worker.postMessage('ucinewgame');
      worker.postMessage('position fen ' + fen);
      await ask(`go depth ${d}`, 'bestmove');
      out.push({ nodes: Number(/ nodes (\d+)/.exec(last)[1]), ms: Number(/ time (\d+)/.exec(last)[1]) });
    }
    worker.terminate();
    return out;
  }, fens, depth);
}

// How long a running search (go infinite, 0.7 s in) takes to answer isready
// and then stop, in ms, in a worker of the page's engine.
export async function searchLatency(page) {
  return page.evaluate(async () => {
    const worker = new Worker('engine-worker.js', { type: 'module' });
    const seen = [];
    worker.onmessage = (e) => seen.push({ line: e.data, t: performance.now() });
    const until = async (word, from) => {
      for (;;) {
        const hit = seen.slice(from).find((s) => typeof s.line === 'string' && s.line.startsWith(word));
        if (hit) return hit.t;
        await new Promise((r) => setTimeout(r, 1));
      }
    };
    worker.postMessage('uci');
    await until('uciok', 0);
    worker.postMessage('position startpos moves e2e4 c7c5');
    worker.postMessage('go infinite');
    await new Promise((r) => setTimeout(r, 700));
    let from = seen.length;
    let sent = performance.now();
    worker.postMessage('isready');
    const ready = (await until('readyok', from)) - sent;
    from = seen.length;
    sent = performance.now();
    worker.postMessage('stop');
    const stop = (await until('bestmove', from)) - sent;
    worker.terminate();
    return { ready, stop };
  });
}

// A worker of the page's engine driven from node with the methods the
// review uses (send, setOption, go; review-engine.js), to run the review's own code on
// the browser's engine. The lines reach the worker in the order sent.
export async function workerEngine(page) {
  await page.evaluate(async () => {
    const worker = new Worker('engine-worker.js', { type: 'module' });
    const box = { worker, lines: [], waiting: null };
    worker.onmessage = (e) => {
      if (typeof e.data !== 'string') return;
      box.lines.push(e.data);
      if (box.waiting && e.data.startsWith(box.waiting.word)) box.waiting.resolve();
    };
    window.reviewWorker = box;
    await new Promise((resolve) => {
      box.waiting = { word: 'uciok', resolve };
      worker.postMessage('uci');
    });
  });
  let chain = Promise.resolve();
  const post = (line) => {
    chain = chain.then(() => page.evaluate((l) => window.reviewWorker.worker.postMessage(l), line));
    return chain;
  };
  const options = new Map();
  return {
    send: post,
    options,
    setOption(name, value) {
      options.set(name, value);
      return post(`setoption name ${name} value ${value}`);
    },
    async go(positionLine, goLine, onInfo = () => {}) {
      await post(positionLine);
      const lines = await page.evaluate((g) => {
        const box = window.reviewWorker;
        box.lines = [];
        return new Promise((resolve) => {
          box.waiting = { word: 'bestmove', resolve: () => resolve(box.lines) };
          box.worker.postMessage(g);
        });
      }, goLine);
      for (const line of lines) if (line.startsWith('info ')) onInfo(parseInfo(line));
      return lines[lines.length - 1].split(/\s+/)[1];
    },
    close: () => page.evaluate(() => window.reviewWorker.worker.terminate()),
  };
}
