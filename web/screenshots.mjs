// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of the page at a desktop (1280x800) and a phone (390x844) size:
// a game in progress with the engine's thinking shown, the resignation being
// confirmed, the analysis board on the finished game; at the desktop size a
// Chess960 game (start 421) after both sides castled; and at both sizes the
// review of a game (the first 30 moves of a game between two levels in
// results/levels/800-tarquen1100.pgn, on its first mark). Needs the site of
// tools/build-web.
//   node web/screenshots.mjs [DIR]      (default build/screenshots)

import fs from 'node:fs';
import path from 'node:path';
import { importGames } from './src/review-pgn.js';
import { ROOT, clickMove, dragMove, importAndReview, setUp, sleep, startGame, waitState } from './test/harness.mjs';

const dir = path.resolve(process.argv[2] || path.join(ROOT, 'build/screenshots'));
fs.mkdirSync(dir, { recursive: true });
const sizes = {
  desktop: { width: 1280, height: 800 },
  phone: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
};
const site = await setUp();
try {
  for (const [name, viewport] of Object.entries(sizes)) {
    const page = await site.open('', viewport);
    await startGame(page, { side: 'white', level: 2, tc: '5 + 3' });
    await page.click('#show-thinking');
    // The last move leaves the book: the engine thinks.
    for (const [from, to] of [['e2', 'e4'], ['g1', 'f3'], ['f1', 'c4'], ['h2', 'h3']]) {
      const s = await waitState(page, (x) => x.status.includes('Your move'));
      await clickMove(page, from, to);
      await waitState(page, (x) => x.moves.length > s.moves.length);
    }
    await waitState(page, (x) => x.status.includes('Your move'));
    await sleep(300);
    await page.screenshot({ path: path.join(dir, `${name}-game.png`) });
    await page.click('#resign');
    await sleep(200);
    await page.screenshot({ path: path.join(dir, `${name}-resign.png`), fullPage: true });
    await page.click('#resign-yes');
    await page.click('#analysis-button');
    await sleep(1500);
    await page.screenshot({ path: path.join(dir, `${name}-analysis.png`) });
    console.log(`${name}: ${dir}/${name}-game.png, ${dir}/${name}-resign.png, ${dir}/${name}-analysis.png`);
  }
  // A Chess960 game at the desktop size.
  {
    const page = await site.open('', sizes.desktop);
    await page.waitForSelector('#new-game[open]');
    await page.$eval('#chess960', (el) => { el.checked = true; });
    await page.$eval('#chess960-number', (el) => { el.value = '421'; });
    await startGame(page, { side: 'white', level: 2, tc: '5 + 3' });
    await page.click('#show-thinking');
    // The knight leaves f1, the king castles onto its rook, then a pawn move.
    for (const [from, to] of [['f1', 'e3'], ['g1', 'h1'], ['d2', 'd4'], ['c2', 'c3']]) {
      const s = await waitState(page, (x) => x.status.includes('Your move'), 60000);
      await (from === 'g1' ? dragMove : clickMove)(page, from, to);
      await waitState(page, (x) => x.moves.length > s.moves.length);
    }
    await waitState(page, (x) => x.status.includes('Your move'), 60000);
    await sleep(300);
    await page.screenshot({ path: path.join(dir, 'desktop-chess960.png') });
    console.log(`desktop: ${dir}/desktop-chess960.png`);
  }
  // One review, seen at both sizes.
  {
    const { record, headers } = importGames(fs.readFileSync(path.join(ROOT, 'results/levels/800-tarquen1100.pgn'), 'utf8'))[0];
    const moves = record.moves.slice(0, 60).map((m, i) => (i % 2 ? '' : `${i / 2 + 1}. `) + m.san).join(' ');
    const pgn = `[White "${headers.get('White')}"]\n[Black "${headers.get('Black')}"]\n\n${moves} *\n`;
    const page = await site.open('', sizes.desktop);
    await importAndReview(page, pgn, { timeout: 300000 });
    const first = await page.$('#review-moves .san.mistake, #review-moves .san.blunder, #review-moves .san.inaccuracy');
    if (first) await first.click();
    for (const [name, viewport] of Object.entries(sizes)) {
      // Without the phone's touch and mobile flags, which would reload the page.
      await page.setViewport({ width: viewport.width, height: viewport.height, deviceScaleFactor: viewport.deviceScaleFactor || 1 });
      await sleep(500);
      await page.screenshot({ path: path.join(dir, `${name}-review.png`), fullPage: name === 'phone' });
      console.log(`${name}: ${dir}/${name}-review.png`);
    }
  }
} finally {
  await site.close();
}
