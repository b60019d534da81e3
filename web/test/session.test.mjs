// SPDX-License-Identifier: GPL-3.0-or-later
// The game around the moves: a new game while the engine thinks, a reload in
// the middle of a game, the PGN download, a clock running out, an engine that
// dies, and the analysis board.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { parseSan } from 'chessops/san';
import { makeFen } from 'chessops/fen';
import { clickMove, setUp, sleep, startGame, state, uciLog, waitState } from './harness.mjs';

let site;
before(async () => { site = await setUp(); });
after(async () => { await site.close(); });

// A middle-game position out of the book: the engine thinks on it.
const MIDDLE = 'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R b KQkq - 0 1';

test('a new game while the engine thinks stops the search and starts clean', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', tc: '30 + 20', fen: MIDDLE.replace(' b ', ' w ') });
  await clickMove(page, 'h2', 'h3');
  await page.waitForFunction(() => window.tarquen.engine.searching);
  await sleep(300);
  await startGame(page, { side: 'white', tc: '5 + 3' });
  const s = await state(page);
  assert.deepEqual(s.moves, []);
  assert.equal(s.fen, 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
  assert.match(s.status, /Your move/);
  // The old search was stopped and answered; its move was not played here.
  await page.waitForFunction(() => !window.tarquen.engine.searches.length, { timeout: 5000 });
  const log = await uciLog(page);
  const stop = log.lastIndexOf('> stop');
  const newGame = log.lastIndexOf('> ucinewgame');
  assert.ok(stop >= 0 && stop < newGame, 'stop went before the new game');
  assert.ok(log.slice(stop).some((l) => l.startsWith('< bestmove')));
  await sleep(300);
  assert.deepEqual((await state(page)).moves, []);
  await clickMove(page, 'd2', 'd4');
  await waitState(page, (x) => x.moves.length === 2, 20000, 'the engine reply in the new game');
});

test('a reload in the middle of a game restores it, and the engine plays on', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', tc: '10 + 5' });
  await clickMove(page, 'e2', 'e4');
  await waitState(page, (x) => x.moves.length === 2);
  await clickMove(page, 'g1', 'f3');
  const before = await waitState(page, (x) => x.moves.length >= 3);
  await page.reload();
  await page.waitForFunction(() => window.tarquen && window.tarquen.moves().length >= 3);
  const s = await state(page);
  assert.deepEqual(s.moves.slice(0, 3), before.moves.slice(0, 3));
  // The engine's turn comes again: it answers after the reload.
  const later = await waitState(page, (x) => x.moves.length === 4, 20000, 'the engine reply after the reload');
  assert.match(later.status, /Your move/);
  const clock = await page.$eval('#player-bottom .clock', (e) => e.textContent);
  assert.match(clock, /^\d+:\d\d$/);
});

test('the PGN download replays to the final position', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarquen-pgn-'));
  const page = await site.open('', undefined, dir);
  await startGame(page, { side: 'black', level: 1, tc: '3 + 2' });
  await waitState(page, (x) => x.moves.length === 1);
  const fen = (await state(page)).fen;
  // The reply that the first move allows: e5, else d5, else Nf6.
  const reply = fen.includes('4P3') ? ['e7', 'e5'] : fen.includes('3P4') ? ['d7', 'd5'] : ['g8', 'f6'];
  await clickMove(page, ...reply);
  await waitState(page, (x) => x.moves.length === 3);
  await page.click('#resign');
  await page.click('#resign-yes');
  const s = await state(page);
  assert.equal(s.result.reason, 'resignation');
  assert.match(s.status, /White wins by resignation/);
  await page.click('#pgn-box summary');
  await page.click('#download-pgn');
  let file;
  for (let i = 0; i < 100 && !file; i++) {
    file = fs.readdirSync(dir).find((f) => f.endsWith('.pgn'));
    await sleep(50);
  }
  assert.ok(file, 'a .pgn file was downloaded');
  const text = fs.readFileSync(path.join(dir, file), 'utf8');
  const [game] = parsePgn(text);
  assert.equal(game.headers.get('Result'), '1-0');
  assert.equal(game.headers.get('TimeControl'), '180+2');
  assert.match(game.headers.get('Level'), /Casual/);
  assert.match(game.headers.get('White'), /Tarquen/);
  const pos = startingPosition(game.headers).unwrap();
  for (const node of game.moves.mainline()) {
    const move = parseSan(pos, node.san);
    assert.ok(move, `${node.san} is legal`);
    pos.play(move);
  }
  assert.equal(makeFen(pos.toSetup()), s.fen);
  // The copy in the text box is the same PGN.
  assert.equal(await page.$eval('#pgn', (e) => e.value), text);
});

test('a clock that runs out ends the game', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', tc: '¼ + 0' });
  await clickMove(page, 'e2', 'e4');
  await waitState(page, (x) => x.moves.length === 2, 20000, 'the engine reply');
  // The player's clock (15 s) runs out; the engine's does not.
  const s = await waitState(page, (x) => !!x.result, 20000, 'the flag');
  assert.deepEqual(s.result, { result: '0-1', reason: 'time' });
  assert.match(s.status, /Black wins on time/);
  assert.equal(await page.$eval('#player-bottom .clock', (e) => e.textContent), '0:00.0');
  // The board takes no more moves.
  await clickMove(page, 'd2', 'd4');
  await sleep(200);
  assert.equal((await state(page)).moves.length, 2);
});

test('an engine that dies is reported and restarted with the game\'s position', async () => {
  const page = await site.open();
  await startGame(page, { side: 'white', tc: '10 + 5' });
  await clickMove(page, 'e2', 'e4');
  await waitState(page, (x) => x.moves.length === 2);
  await page.evaluate(() => window.tarquen.engine.fault());
  await page.waitForSelector('#engine-error:not([hidden])');
  assert.match(await page.$eval('#engine-error-text', (e) => e.textContent), /stopped working/);
  await clickMove(page, 'd2', 'd4');
  await waitState(page, (x) => x.moves.length === 3);
  await page.click('#restart-engine');
  await page.waitForSelector('#engine-error', { hidden: true });
  const s = await waitState(page, (x) => x.moves.length === 4, 20000, 'the restarted engine\'s move');
  assert.match(s.status, /Your move/);
  const log = await uciLog(page);
  const restart = log.lastIndexOf('> uci');
  assert.ok(log.slice(restart).some((l) => l.startsWith('> position startpos moves e2e4')));
});

test('the analysis board shows the engine\'s lines for a position set up from FEN', async () => {
  const page = await site.open();
  await page.click('#cancel-new-game');
  await page.click('#analysis-button');
  await page.$eval('#fen-input', (e) => { e.value = 'not a position'; });
  await page.click('#fen-load');
  assert.match(await page.$eval('#fen-error', (e) => e.textContent), /not a FEN/);
  await page.$eval('#fen-input', (e) => { e.value = '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1'; });
  await page.click('#fen-load');
  await page.waitForFunction(() => window.tarquen.lines().length >= 3 && window.tarquen.lines().every((l) => l.depth >= 4));
  const lines = await page.evaluate(() => window.tarquen.lines());
  assert.equal(lines[0].pv[0], 'a1a8');
  assert.match(await page.$eval('#lines .line .head', (e) => e.textContent), /^#1$/);
  // Three lines, each with a first move of its own, shown one under another.
  assert.equal(new Set(lines.slice(0, 3).map((l) => l.pv[0])).size, 3);
  assert.equal(await page.$$eval('#lines .line', (e) => e.length), 3);
  const log = await uciLog(page);
  assert.ok(log.includes('> setoption name MultiPV value 3'));
  assert.ok(log.includes('> go infinite'));
  // A move on the board starts the search again on the new position.
  await clickMove(page, 'a1', 'a8');
  await waitState(page, (x) => x.moves.length === 1 && x.fen.startsWith('R5k1'));
  assert.match(await page.$eval('#lines', (e) => e.textContent), /checkmate/);
});
