// SPDX-License-Identifier: GPL-3.0-or-later
// The page keeps every game: a promotion chooser does not outlive its
// position, an address does not start over a game in progress, a second tab
// does not overwrite the first, and the engine's clock does not run while
// the page is hidden.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { INITIAL_FEN } from '../src/chess.js';
import { clickMove, dragMove, setUp, sleep, startGame, state, waitState } from './harness.mjs';

let site;
before(async () => { site = await setUp(); });
after(async () => { await site.close(); });

const PROMOTION = '8/4P1k1/8/8/8/8/P7/4K3 w - - 0 1';
const MIDDLE = 'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 1';

// A saved game as the page writes it.
function savedGame(change) {
  return JSON.stringify({
    version: 2, startFen: INITIAL_FEN, moves: [], human: 'white', levels: [{ ply: 0, level: 0 }], tc: 4,
    result: null, date: '2026-12-16T10:00:00.000Z', clock: { white: 300000, black: 300000 }, ...change,
  });
}

async function loadSaved(page, text) {
  await page.evaluate((t) => localStorage.setItem('tarquen.game', t), text);
  await page.reload();
  await page.waitForFunction(() => window.tarquen && window.tarquen.mode() === 'play' && document.getElementById('status').textContent !== 'Loading…');
}

// Opens the chooser by a pawn to e8, does what ends or changes the game,
// then picks a piece on the chooser anyway (its buttons stay in the
// document): no move comes of it.
async function chooserThen(page, what, before) {
  await dragMove(page, 'e7', 'e8');
  await page.waitForSelector('#promotion:not([hidden])');
  await what();
  await page.waitForSelector('#promotion', { hidden: true });
  await page.$eval('#promotion button[data-role=knight]', (b) => b.click());
  await sleep(300);
  const s = await state(page);
  assert.ok(!s.moves.some((m) => m.startsWith('e8')), `no promotion after ${before}: ${s.moves}`);
  assert.doesNotMatch(await page.evaluate(() => window.tarquen.pgn()), /e8/);
  assert.deepEqual(page.errors, []);
  return s;
}

test('resign, a flag fall or take back close the promotion chooser, and its choice plays nothing', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', level: 0, tc: '5 + 3', fen: PROMOTION });
  let s = await chooserThen(page, async () => {
    await page.click('#resign');
    await page.click('#resign-yes');
  }, 'resign');
  assert.equal(s.result.reason, 'resignation');

  // Take back: the player's move and the engine's reply go, with the chooser.
  await startGame(page, { side: 'white', level: 0, tc: '5 + 3', fen: PROMOTION });
  await clickMove(page, 'a2', 'a3');
  await waitState(page, (x) => x.moves.length === 2, 20000, 'the engine reply');
  s = await chooserThen(page, () => page.click('#takeback'), 'take back');
  assert.deepEqual(s.moves, []);

  // A flag fall: a saved game with a second and a half on the player's clock
  // (put in storage from a page without a game, which saves nothing over it).
  const fresh = await site.open();
  await loadSaved(fresh, savedGame({ startFen: PROMOTION, clock: { white: 1500, black: 300000 } }));
  s = await chooserThen(fresh, () => waitState(fresh, (x) => !!x.result, 20000, 'the flag'), 'the flag');
  // A lone king cannot mate: the flag fall is a draw.
  assert.deepEqual(s.result, { result: '1/2-1/2', reason: 'time out with insufficient material' });
});

test('?side= in the address keeps a game in progress, starts one after a finished game, and leaves the address', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', tc: '10 + 5' });
  await clickMove(page, 'e2', 'e4');
  const before = await waitState(page, (x) => x.moves.length === 2, 20000, 'the engine reply');
  await page.goto(site.url + '?side=black');
  await page.waitForFunction(() => window.tarquen && window.tarquen.moves().length >= 2);
  let s = await state(page);
  assert.deepEqual(s.moves, before.moves);
  assert.equal(await page.evaluate(() => window.tarquen.orientation()), 'white');
  assert.doesNotMatch(page.url(), /side=/);
  // Finished, the game gives way to the address's.
  await page.click('#resign');
  await page.click('#resign-yes');
  await waitState(page, (x) => !!x.result);
  await page.goto(site.url + '?side=black&hash=16');
  await page.waitForFunction(() => window.tarquen && window.tarquen.orientation() === 'black' && !window.tarquen.result());
  s = await waitState(page, (x) => x.moves.length === 1, 20000, 'the engine\'s first move as White');
  assert.match(s.status, /Your move/);
  assert.equal(new URL(page.url()).search, '?hash=16');
});

test('a second tab leaves the game to the first; a move there survives a reload, and the game can be taken over', async () => {
  const first = await site.open();
  await startGame(first, { side: 'white', tc: '10 + 5' });
  await clickMove(first, 'e2', 'e4');
  await waitState(first, (x) => x.moves.length === 2, 20000, 'the engine reply');
  const second = await site.tab(first.browserContext());
  await second.waitForFunction(() => !document.getElementById('notice').hidden, { polling: 100 });
  assert.match(await second.$eval('#status', (e) => e.textContent), /another tab/);
  assert.match(await second.$eval('#notice-text', (e) => e.textContent), /another tab/);
  await first.bringToFront();
  await clickMove(first, 'g1', 'f3');
  const played = await waitState(first, (x) => x.moves.length === 4, 20000, 'the second reply');
  await sleep(1500);  // the old page saved every second from every tab
  await second.reload();
  // (A page in the background has no animation frames: poll by time.)
  await second.waitForFunction(() => !document.getElementById('notice').hidden, { polling: 100 });
  await first.reload();
  await first.waitForFunction(() => window.tarquen && window.tarquen.moves().length >= 4);
  assert.deepEqual((await state(first)).moves, played.moves);
  // The second tab takes the game over: the first stops and says so.
  await second.bringToFront();
  await second.click('#notice-action');
  await second.waitForFunction(() => window.tarquen.moves().length === 4 && document.getElementById('status').textContent.includes('Your move'));
  assert.deepEqual((await state(second)).moves, played.moves);
  await first.waitForFunction(() => !document.getElementById('notice').hidden && window.tarquen.moves().length === 0, { polling: 100 });
  assert.match(await first.$eval('#notice-text', (e) => e.textContent), /another tab/);
  assert.equal(await first.$eval('#new-game-button', (e) => e.disabled), true);
  await clickMove(second, 'd2', 'd4');
  await waitState(second, (x) => x.moves.length === 6, 20000, 'a reply in the tab that took over');
  assert.deepEqual([...first.errors, ...second.errors], []);
});

test('hidden during the engine\'s turn, the page stops the engine\'s clock; shown again, it runs', async () => {
  const page = await site.open();
  // Out of the book at full strength on a long clock: the engine thinks a while.
  await startGame(page, { side: 'white', level: 4, tc: '30 + 20', fen: MIDDLE });
  await clickMove(page, 'h2', 'h3');
  await page.waitForFunction(() => window.tarquen.engine.searching && window.tarquen.clock().running === 'black');
  const other = await page.browserContext().newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden', { polling: 100 });
  const a = await page.evaluate(() => window.tarquen.clock());
  assert.equal(a.running, null);
  await sleep(1500);
  const b = await page.evaluate(() => window.tarquen.clock());
  // (Unless the engine has moved meanwhile: its search may go on.)
  if ((await state(page)).moves.length === 1) assert.deepEqual(b, a, 'the engine\'s clock stood still while the page was hidden');
  await page.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'visible');
  const c = await page.evaluate(() => window.tarquen.clock());
  assert.equal(c.running, (await state(page)).moves.length === 1 ? 'black' : 'white');
  assert.deepEqual(page.errors, []);
});

test('the analysis board waits for the game\'s end, opens on its moves, and pauses when hidden or switched off', async () => {
  const page = await site.open('?hash=4096');
  // The address asked for more table than the engine can have: it says so.
  assert.match(await page.$eval('#notice-text', (e) => e.textContent), /hash=4096 .* 256 MB/);
  await startGame(page, { side: 'white', tc: '10 + 5' });
  assert.equal(await page.$eval('#analysis-button', (e) => e.disabled), true);
  await clickMove(page, 'e2', 'e4');
  const game = await waitState(page, (x) => x.moves.length === 2, 20000, 'the engine reply');
  await page.click('#resign');
  await page.click('#resign-yes');
  await page.click('#analysis-button');
  let s = await waitState(page, (x) => x.mode === 'analysis');
  assert.deepEqual(s.moves, game.moves);
  await page.waitForFunction(() => window.tarquen.engine.searching && window.tarquen.lines().length > 0);
  // Hidden: the search stops; shown: it goes on.
  const other = await page.browserContext().newPage();
  await other.bringToFront();
  await page.waitForFunction(() => !window.tarquen.engine.searching, { polling: 100 });
  await page.bringToFront();
  await page.waitForFunction(() => window.tarquen.engine.searching);
  // Switched off: no search, whatever the board does.
  await page.click('#analysis-engine');
  await page.waitForFunction(() => !window.tarquen.engine.searching);
  await page.click('#analysis-undo');
  await sleep(300);
  assert.equal(await page.evaluate(() => window.tarquen.engine.searching), false);
  assert.match(await page.$eval('#lines', (e) => e.textContent), /switched off/);
  s = await state(page);
  assert.deepEqual(s.moves, game.moves.slice(0, 1));
  await page.click('#analysis-back');
  s = await waitState(page, (x) => x.mode === 'play');
  assert.deepEqual(s.moves, game.moves);
  assert.equal(s.result.reason, 'resignation');
  assert.deepEqual(page.errors, []);
});

test('a dead engine\'s clock stands still until the engine is back', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', tc: '10 + 5' });
  await clickMove(page, 'e2', 'e4');
  await waitState(page, (x) => x.moves.length === 2, 20000, 'the engine reply');
  await page.evaluate(() => window.tarquen.engine.fault());
  await page.waitForSelector('#engine-error:not([hidden])');
  await clickMove(page, 'd2', 'd4');
  await waitState(page, (x) => x.moves.length === 3);
  const a = await page.evaluate(() => window.tarquen.clock());
  assert.equal(a.running, null);
  await sleep(1000);
  assert.deepEqual(await page.evaluate(() => window.tarquen.clock()), a);
  await page.click('#restart-engine');
  await waitState(page, (x) => x.moves.length === 4, 20000, 'the restarted engine\'s move');
  assert.equal((await page.evaluate(() => window.tarquen.clock())).running, 'white');
  assert.deepEqual(page.errors, []);
});
