// SPDX-License-Identifier: GPL-3.0-or-later
// The page runs nothing it did not write: its content security policy holds
// through a whole visit, hostile text from every input stays text, the
// server sends the policy and answers bad paths, and the published source is
// exactly the tracked tree.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { ROOT, clickMove, dragMove, setUp, sleep, startGame, waitState } from './harness.mjs';

let site;
before(async () => { site = await setUp(); });
after(async () => { await site.close(); });

const HOSTILE = '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>';

// Run in the page before its scripts: policy violations, and any element
// added after the parser (by a script) that is not of the page's own kinds
// (an image, a script, a frame) or carries an event attribute, are written
// down.
function watch() {
  window.__violations = [];
  window.__foreign = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  new MutationObserver((records) => {
    if (document.readyState === 'loading') return;
    for (const r of records) {
      for (const node of r.addedNodes) {
        if (node.nodeType !== 1) continue;
        for (const el of [node, ...node.querySelectorAll('*')]) {
          const onAttr = [...el.attributes].some((a) => a.name.startsWith('on'));
          if (onAttr || ['IMG', 'SCRIPT', 'IFRAME', 'OBJECT', 'EMBED', 'B', 'I'].includes(el.tagName)) window.__foreign.push(el.outerHTML.slice(0, 80));
        }
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

async function assertClean(page, what) {
  const seen = await page.evaluate(() => ({ violations: window.__violations, foreign: window.__foreign, ran: window.__ran || null }));
  assert.deepEqual(seen, { violations: [], foreign: [], ran: null }, what);
  assert.deepEqual(page.errors, [], what);
}

test('a game with every panel open breaks no rule of the page\'s policy', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarquen-csp-'));
  const page = await site.open('', undefined, dir, watch);
  await startGame(page, { side: 'white', level: 0, tc: '5 + 3', fen: '8/4P1k1/8/8/8/8/P7/4K3 w - - 0 1' });
  await page.click('#show-thinking');
  await clickMove(page, 'a2', 'a3');
  await waitState(page, (x) => x.moves.length === 2, 20000, 'the engine reply');
  await dragMove(page, 'e7', 'e8');
  await page.waitForSelector('#promotion:not([hidden])');
  await page.click('#promotion button[data-role=queen]');
  await waitState(page, (x) => x.moves.length >= 3);
  await page.click('#flip');
  await page.click('#debug summary');
  await page.click('#pgn-box summary');
  await page.click('#download-pgn');
  await page.click('#resign');
  await page.click('#resign-yes');
  await waitState(page, (x) => !!x.result);
  await page.click('#analysis-button');
  await page.waitForFunction(() => window.tarquen.mode() === 'analysis' && window.tarquen.lines().length > 0);
  await page.click('#analysis-engine');
  await page.click('#analysis-back');
  await page.click('#new-game-button');
  await page.waitForSelector('#new-game[open]');
  await sleep(300);
  await assertClean(page, 'a whole visit');
});

test('hostile text in the FEN boxes, stored games and engine lines stays text', async () => {
  const page = await site.open('', undefined, null, watch);
  // The new-game dialog's FEN box.
  await page.$eval('#start-fen', (el, v) => { el.value = v; }, HOSTILE);
  await page.click('#play');
  assert.match(await page.$eval('#new-game-error', (e) => e.textContent), /cannot be played: not a FEN/);
  await page.click('#cancel-new-game');
  // The analysis board's FEN box.
  await page.click('#analysis-button');
  await page.$eval('#fen-input', (el, v) => { el.value = v; }, HOSTILE);
  await page.click('#fen-load');
  assert.match(await page.$eval('#fen-error', (e) => e.textContent), /not a FEN/);
  // Engine lines: an info string, and a line whose moves are not moves.
  await page.click('#debug summary');
  await page.evaluate((h) => {
    window.tarquen.engine.receive(`info string ${h}`);
    window.tarquen.engine.receive(`info depth 3 score cp 20 pv ${h}`);
    window.tarquen.engine.receive(`id name ${h}`);
  }, HOSTILE);
  await page.waitForFunction((h) => document.getElementById('uci-log').textContent.includes(h), {}, HOSTILE);
  await assertClean(page, 'FEN boxes and engine lines');

  // Stored games whose date, reason or version is markup: kept aside, said in words.
  const game = {
    version: 2, startFen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', moves: ['e2e4'],
    human: 'white', levels: [{ ply: 0, level: 0 }], tc: 4, result: null, date: '2026-12-16T10:00:00.000Z',
    clock: { white: 300000, black: 300000 },
  };
  for (const stored of [{ ...game, date: HOSTILE }, { ...game, result: { result: '1-0', reason: HOSTILE } }, { ...game, version: HOSTILE }]) {
    await page.evaluate((text) => localStorage.setItem('tarquen.game', text), JSON.stringify(stored));
    await page.reload();
    await page.waitForFunction(() => window.tarquen && !document.getElementById('notice').hidden);
    assert.match(await page.$eval('#notice-text', (e) => e.textContent), /could not be read/);
    assert.equal(await page.evaluate(() => localStorage.getItem('tarquen.game.unreadable')), JSON.stringify(stored));
    await assertClean(page, `stored ${JSON.stringify(stored).slice(0, 60)}`);
  }
});

test('the server sends the policy with every file and answers a bad path with 400', async () => {
  for (const file of ['', 'app.js', 'engine-worker.js', 'tarquen.wasm']) {
    const r = await fetch(site.url + file);
    assert.equal(r.status, 200, file);
    assert.match(r.headers.get('content-security-policy'), /script-src 'self' 'wasm-unsafe-eval'.*frame-ancestors 'none'/, file);
    assert.equal(r.headers.get('x-content-type-options'), 'nosniff', file);
    await r.arrayBuffer();
  }
  const html = await (await fetch(site.url)).text();
  assert.match(html, /<meta http-equiv="Content-Security-Policy" content="default-src 'self';[^"]*object-src 'none'; base-uri 'none'/);
  for (const bad of ['%00', 'a%00b.js']) assert.equal((await fetch(site.url + bad)).status, 400, bad);
});

test('the published source is the tracked tree and the page\'s libraries, nothing else', () => {
  const tarball = path.join(ROOT, 'build/web/tarquen-source.tar.gz');
  const listed = execFileSync('tar', ['tzf', tarball], { encoding: 'utf8', maxBuffer: 1 << 26 })
    .split('\n').filter((f) => f && !f.endsWith('/')).map((f) => f.replace(/^tarquen\//, ''));
  const git = (...args) => execFileSync('git', args, { cwd: ROOT, encoding: 'utf8' }).split('\0').filter(Boolean);
  const deleted = new Set(git('ls-files', '-z', '--deleted'));
  const tracked = git('ls-files', '-z').filter((f) => !deleted.has(f)).sort();
  const libraries = ['web/node_modules/@lichess-org/chessground/', 'web/node_modules/chessops/', 'web/node_modules/@badrap/result/'];
  const own = listed.filter((f) => !f.startsWith('web/node_modules/')).sort();
  assert.deepEqual(own, tracked, 'the tarball of tools/build-web lists the tracked files (rebuild after a commit that adds or removes one)');
  for (const lib of libraries) assert.ok(listed.some((f) => f.startsWith(lib + 'package.json')), lib);
  assert.ok(listed.every((f) => !f.startsWith('web/node_modules/') || libraries.some((l) => f.startsWith(l))));
});
