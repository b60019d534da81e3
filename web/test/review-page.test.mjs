// SPDX-License-Identifier: GPL-3.0-or-later
// The page's review of a game with a known blunder (1.e4 e5 2.Bc4 Nc6 3.Qh5
// Nf6?? 4.Qxf7#): imported as PGN, reviewed by the page's engine, the
// blunder marked with a better move, the graph and both accuracies shown,
// the reviewed PGN the same as the desktop command's for the same game;
// stepping through it by keys and clicks; learning from the mistake; a move
// typed in a game, a move refused while looking back, the finished game
// reviewed; the analysis board's arrow, evaluation bar and clickable lines.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { parsePgn } from 'chessops/pgn';
import { ROOT, clickMove, importAndReview, setUp, startGame, state, waitState } from './harness.mjs';

const BLUNDER = `[Event "A known blunder"]
[White "Scholar"]
[Black "Victim"]
[Result "1-0"]

1. e4 { the king's pawn } e5 2. Bc4 (2. Nf3 Nc6) Nc6 3. Qh5 Nf6?? 4. Qxf7# 1-0
`;
const NATIVE = path.join(ROOT, 'build/release/tarquen');

let site;
before(async () => { site = await setUp(); });
after(async () => { await site.close(); });

const shown = (page) => page.evaluate(() => window.tarquen.shownPly());

test('a game with a blunder, imported and reviewed', async () => {
  const page = await site.open();
  const review = await importAndReview(page, BLUNDER);
  assert.deepEqual(review.marks, [null, null, null, null, null, 'blunder', null]);
  assert.ok(['g7g6', 'd8e7', 'd8f6'].includes(review.best[5]), `better move ${review.best[5]}`);
  assert.equal(review.sides.black.blunder, 1);
  // The graph with its mark, both accuracies, the blunder in the move list.
  assert.equal(await page.$$eval('#review-graph polyline', (l) => l.length), 1);
  assert.equal(await page.$$eval('#review-graph circle.mark.blunder', (l) => l.length), 1);
  const accuracies = await page.$$eval('#review-figures td.accuracy', (cells) => cells.map((c) => c.textContent));
  assert.equal(accuracies.length, 2);
  for (const a of accuracies) assert.match(a, /^\d+%$/);
  assert.equal(await page.$eval('#review-moves .san.blunder', (s) => s.textContent), 'Nf6??');
  // On the blunder: "X was best", with the arrow on the board.
  await page.click('#review-moves .san.blunder');
  assert.equal(await shown(page), 6);
  assert.match(await page.$eval('#review-comment', (p) => p.textContent), /^3… Nf6 \(.*\) Blunder\. Checkmate is now unavoidable\. (g6|Qe7|Qf6) was best\.$/);
  assert.equal(await page.$$eval('cg-board ~ svg g, .cg-shapes g', (g) => g.length) > 0, true);
  // The reviewed PGN parses and carries the mark.
  const [game] = parsePgn(review.pgn);
  assert.deepEqual([...game.moves.mainline()].map((n) => (n.nags || []).join()), ['', '', '', '', '', '4', '']);
  assert.deepEqual(page.errors, []);
  if (!fs.existsSync(NATIVE)) return;
  // The desktop command's review of the same game at the same budget.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'review-page-'));
  fs.writeFileSync(path.join(dir, 'game.pgn'), BLUNDER);
  const desktop = execFileSync(path.join(ROOT, 'tools/review-games'), ['--jobs', '1', path.join(dir, 'game.pgn')], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  assert.equal(review.pgn.trim(), desktop.trim());
});

test('stepping through a reviewed game by keys, clicks and the graph; learning from the mistake', async () => {
  const page = await site.open();
  const review = await importAndReview(page, BLUNDER);
  assert.equal(await shown(page), 7);
  const steps = [['ArrowLeft', 6], ['ArrowLeft', 5], ['Home', 0], ['ArrowRight', 1], ['End', 7], ['ArrowUp', 0], ['ArrowDown', 7]];
  for (const [key, ply] of steps) {
    await page.keyboard.press(key);
    assert.equal(await shown(page), ply, key);
  }
  await page.click('#review-moves .san[data-ply="3"]');
  assert.equal(await shown(page), 3);
  assert.equal((await state(page)).fen.split(' ')[0], 'rnbqkbnr/pppp1ppp/8/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR');
  assert.equal(await page.$eval('#review-moves .san.current', (s) => s.textContent), 'Bc4');
  const box = await page.$eval('#review-graph', (g) => { const r = g.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  await page.mouse.click(box.x + box.w - 2, box.y + box.h / 2);
  assert.equal(await shown(page), 7);

  // Learn from Black's mistake: a bad move refused, the engine's move taken.
  await page.click('#retry-black');
  await page.waitForFunction(() => window.tarquen.review().retry && window.tarquen.review().retry.status === 'ask');
  assert.equal(await shown(page), 5);
  assert.equal(await page.$eval('#review-comment', (p) => p.hidden), true, 'the answer stays hidden');
  await clickMove(page, 'h7', 'h6');
  await page.waitForFunction(() => window.tarquen.review().retry.status === 'bad', { timeout: 60000 });
  assert.match(await page.$eval('#retry-text', (p) => p.textContent), /h6 is not better/);
  const best = review.best[5];
  await clickMove(page, best.slice(0, 2), best.slice(2, 4));
  await page.waitForFunction(() => window.tarquen.review().retry.status === 'good', { timeout: 60000 });
  assert.match(await page.$eval('#retry-text', (p) => p.textContent), /is good/);
  await page.click('#retry-next');
  assert.equal(await page.evaluate(() => window.tarquen.review().retry), null);
  // Once more, with the solution asked for.
  await page.click('#retry-black');
  await page.click('#retry-solution');
  assert.equal(await page.evaluate(() => window.tarquen.review().retry.status), 'shown');
  assert.match(await page.$eval('#retry-text', (p) => p.textContent), /^(g6|Qe7|Qf6) was best\.$/);
  await page.click('#retry-stop');
  assert.equal(await shown(page), 6);
  assert.deepEqual(page.errors, []);
});

test('a move typed in a game; looking back refuses moves; the finished game reviewed; the sound switch is remembered', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', level: 0, tc: 'No clock' });
  await page.type('#move-input', 'e4');
  await page.keyboard.press('Enter');
  await waitState(page, (s) => s.moves.length >= 2, 30000, 'the engine\'s reply');
  assert.equal((await state(page)).moves[0], 'e4');
  assert.notEqual(await page.$eval('#announce', (a) => a.textContent), '');
  // A step back shows the start; a move there is refused.
  await page.click('#nav-first');
  assert.equal(await shown(page), 0);
  await clickMove(page, 'd2', 'd4');
  assert.equal((await state(page)).moves.length, 2);
  await page.keyboard.press('End');
  assert.equal(await shown(page), 2);
  await page.type('#move-input', 'Ke3');
  await page.keyboard.press('Enter');
  assert.match(await page.$eval('#move-input-error', (p) => p.textContent), /Ke3 cannot be played here/);
  // Resigned, the game is offered for review, and the review returns to it.
  await page.click('#resign');
  await page.click('#resign-yes');
  await page.waitForSelector('#review-game:not([hidden])');
  await page.click('#review-game');
  await page.waitForFunction(() => window.tarquen.review() && window.tarquen.review().state === 'done', { timeout: 60000 });
  assert.match(await page.$eval('#review-pgn', (t) => t.value), /\[White "Player"\][^]*\[Result "0-1"\][^]*1\. e4 \{ \[%eval/);
  await page.click('#review-back');
  assert.equal((await state(page)).mode, 'play');
  // The sound switch, off and remembered over a reload.
  await page.click('#mute');
  await page.reload();
  await page.waitForFunction(() => window.tarquen && window.tarquen.engine.log.some((e) => e.line === 'readyok'), { timeout: 30000 });
  assert.equal(await page.$eval('#mute', (b) => b.getAttribute('aria-pressed')), 'false');
  assert.deepEqual(page.errors, []);
});

test('the analysis board: the best move as an arrow, the evaluation bar, a click on a line plays it, a move on an earlier position starts anew', async () => {
  const page = await site.open();
  await page.click('#cancel-new-game');
  await page.click('#analysis-button');
  await page.$eval('#fen-input', (e) => { e.value = '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1'; });
  await page.click('#fen-load');
  await page.waitForFunction(() => window.tarquen.lines().length >= 1 && window.tarquen.lines()[0].pv[0] === 'a1a8');
  await page.waitForFunction(() => document.querySelectorAll('.cg-shapes g').length > 0);
  const bar = await page.$eval('#eval-bar', (b) => ({ hidden: b.hidden, share: parseFloat(b.querySelector('.white-share').style.height) }));
  assert.equal(bar.hidden, false);
  assert.ok(bar.share > 90, `White's share ${bar.share}`);
  const row = await page.$eval('#lines .line[data-multipv="1"]', (r) => { const b = r.getBoundingClientRect(); return { x: b.left + 20, y: b.top + b.height / 2 }; });
  await page.mouse.click(row.x, row.y);
  await waitState(page, (x) => x.moves.length === 1, 10000, 'the line played');
  assert.deepEqual((await state(page)).moves, ['Ra8#']);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await shown(page), 0);
  await clickMove(page, 'g1', 'f1');
  await waitState(page, (x) => x.moves.length === 1 && x.moves[0] === 'Kf1', 10000, 'the new line');
  assert.deepEqual(page.errors, []);
});
