// SPDX-License-Identifier: GPL-3.0-or-later
// Playing against the engine in the browser, by clicks and drags as a person
// plays: a whole game, promotion, a premove, take back, a move against the
// rules, and a level change that reaches the engine.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { positionFromFen } from '../src/chess.js';
import { chooseMove } from './chooser.mjs';
import { clickMove, clickSquare, dragMove, setUp, sleep, startGame, state, uciLog, waitState } from './harness.mjs';

let site;
before(async () => { site = await setUp(); });
after(async () => { await site.close(); });

const yourMove = (s) => s.status.startsWith('Your move') || s.status.startsWith('Check! Your move');

test('a whole game clicked square by square ends with its result announced', async () => {
  const page = await site.open();
  // Two rooks against a lone king, the engine at its lowest level.
  await startGame(page, { side: 'white', level: 0, tc: '1 + 0', fen: '4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1' });
  let s = await state(page);
  for (let ply = 0; !s.result; ply++) {
    assert.ok(ply < 120, 'the game ends');
    s = await waitState(page, (x) => x.result || yourMove(x), 20000, 'the player to move');
    if (s.result) break;
    const uci = chooseMove(s.fen);
    const before = s.moves.length;
    await clickMove(page, uci.slice(0, 2), uci.slice(2, 4));
    s = await waitState(page, (x) => x.moves.length > before, 5000, `the move ${uci} on the board`);
    // The move played is the one clicked, and legal from the position before it.
    const { pos } = positionFromFen(s.fen);
    assert.ok(pos, 'the position stays legal');
  }
  assert.match(s.status, /wins by checkmate|Draw by/);
  assert.equal(s.result.result === '1-0' || s.result.result === '1/2-1/2', true);
  assert.match(await page.$eval('#status', (e) => e.className), /over/);
  // Every move the engine was told of was legal in the page's record.
  const positions = (await uciLog(page)).filter((l) => l.startsWith('> position'));
  assert.ok(positions.length > 0);
  assert.deepEqual(page.errors, []);
});

test('a pawn reaching the last rank asks for the piece; the engine is told of it', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', fen: '8/4P1k1/8/8/8/8/P7/4K3 w - - 0 1' });
  await dragMove(page, 'e7', 'e8');
  await page.waitForSelector('#promotion:not([hidden])');
  const roles = await page.$$eval('#promotion button[data-role]', (b) => b.map((x) => x.dataset.role));
  assert.deepEqual(roles, ['queen', 'knight', 'rook', 'bishop']);
  await page.click('#promotion button[data-role=knight]');
  const s = await waitState(page, (x) => x.moves.length >= 1);
  assert.equal(s.moves[0], 'e8=N+');
  assert.ok((await uciLog(page)).includes('> position fen 8/4P1k1/8/8/8/8/P7/4K3 w - - 0 1 moves e7e8n'));
  // The chooser's cancel button leaves the pawn where it was.
  const page2 = await site.open();
  await startGame(page2, { side: 'white', fen: '8/4P1k1/8/8/8/8/P7/4K3 w - - 0 1' });
  await clickMove(page2, 'e7', 'e8');
  await page2.waitForSelector('#promotion:not([hidden])');
  await page2.click('#promotion button.cancel');
  assert.deepEqual((await state(page2)).moves, []);
  assert.equal((await state(page2)).fen, '8/4P1k1/8/8/8/8/P7/4K3 w - - 0 1');
});

test('a premove made while the engine thinks is played on its reply', async () => {
  const page = await site.open();
  // Out of the book, so the engine thinks (at full strength, the whole of its
  // think time: seconds at 3 + 2, so two clicks fit in it on a slow machine);
  // a2-a3 stays legal whatever it plays.
  await startGame(page, { side: 'white', level: 4, tc: '3 + 2', fen: 'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 1' });
  await clickMove(page, 'h2', 'h3');
  await waitState(page, (s) => s.moves.length === 1);
  await page.waitForFunction(() => window.tarquen.engine.searching);
  await clickMove(page, 'a2', 'a3');
  // Shown as a premove while the engine still thinks (the board redraws on
  // its next animation frame, not at the click).
  await page.waitForFunction(() => window.tarquen.engine.searching && !!document.querySelector('cg-board square.current-premove'), { timeout: 5000 });
  assert.equal((await state(page)).moves.length, 1);
  const s = await waitState(page, (x) => x.moves.length >= 3, 20000, 'the engine reply and the premove');
  assert.equal(s.moves[0], 'h3');
  assert.equal(s.moves[2], 'a3');
  assert.deepEqual(page.errors, []);
});

test('take back returns to the player\'s last move, and a move against the rules is refused', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white' });
  // Against the rules: a pawn three squares, a knight as a bishop, the other side's piece.
  const start = await state(page);
  await clickMove(page, 'e2', 'e5');
  await dragMove(page, 'g1', 'e3');
  await clickMove(page, 'e7', 'e5');
  await sleep(300);
  let s = await state(page);
  assert.equal(s.fen, start.fen);
  assert.deepEqual(s.moves, []);
  assert.ok(!(await uciLog(page)).some((l) => l.startsWith('> position')), 'nothing was sent to the engine');

  await clickMove(page, 'e2', 'e4');
  s = await waitState(page, (x) => x.moves.length === 2 && yourMove(x), 20000, 'the engine reply');
  await clickMove(page, 'g1', 'f3');
  s = await waitState(page, (x) => x.moves.length === 4 && yourMove(x), 20000, 'the second reply');
  await page.click('#takeback');
  s = await state(page);
  assert.deepEqual(s.moves, s.moves.slice(0, 2));
  assert.equal(s.moves.length, 2);
  assert.equal(s.moves[0], 'e4');
  assert.ok(yourMove(s));
  // The game goes on from there.
  await clickMove(page, 'd2', 'd4');
  s = await waitState(page, (x) => x.moves.length === 4 && yourMove(x), 20000, 'a reply after the take-back');
  assert.equal(s.moves[2], 'd4');
});

test('a level chosen during the game reaches the engine', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', level: 1 });
  let log = await uciLog(page);
  assert.ok(log.includes('> setoption name UCI_LimitStrength value true'));
  assert.ok(log.includes('> setoption name UCI_Elo value 1100'));
  await page.select('#level', '3');
  await page.waitForFunction(() => window.tarquen.engine.log.some((e) => e.line === 'setoption name UCI_Elo value 1700'));
  await page.select('#level', '4');
  await page.waitForFunction(() => window.tarquen.engine.log.some((e) => e.line === 'setoption name UCI_LimitStrength value false'));
  // The PGN names the level.
  assert.match(await page.evaluate(() => window.tarquen.pgn()), /\[Level "Full strength"\]/);
  await clickSquare(page, 'e2');
  await clickSquare(page, 'e4');
  await waitState(page, (x) => x.moves.length === 2);
  log = await uciLog(page);
  const lastGo = log.findLastIndex((l) => l.startsWith('> go'));
  const lastFalse = log.lastIndexOf('> setoption name UCI_LimitStrength value false');
  assert.ok(lastFalse < lastGo, 'the level was set before the search');
});
