// SPDX-License-Identifier: GPL-3.0-or-later
// Chess960 in the browser: starts typed in, the king castling onto its rook
// as a person drags or clicks it, the engine told the rules and answering
// legally, a game kept over a reload, the analysis board's lines, a game
// imported and reviewed.

import assert from 'node:assert/strict';
import { parsePgn } from 'chessops/pgn';
import { after, before, test } from 'node:test';
import { positionFromFen, makeSquare } from '../src/chess.js';
import { chess960Fen } from '../src/chess960.js';
import { clickMove, dragMove, importAndReview, setUp, startGame, state, uciLog, waitState } from './harness.mjs';

let site;
before(async () => { site = await setUp(); });
after(async () => { await site.close(); });

const yourMove = (s) => s.status.startsWith('Your move') || s.status.startsWith('Check! Your move');
// Start 421, RNBBQNKR: the king castles short once the f1 knight is out.
const START = 421;
const FEN = chess960Fen(START);
// White's only legal move is castling, king g1 taking rook h1 (the rook goes
// to f1): f1 and f2 are the f8 rook's, g2 the h3 pawn's.
const ONLY_CASTLING = 'k4r2/8/8/8/8/7p/7P/6KR w H - 0 1';

// A legal move of the side to move that is neither castling nor promotion,
// pawns first, as [from, to].
function plainMove(fen) {
  const { pos } = positionFromFen(fen);
  const moves = [];
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      const role = pos.board.get(from).role;
      if (pos.board[pos.turn].has(to) || (role === 'pawn' && (to >> 3 === 0 || to >> 3 === 7))) continue;
      moves.push({ from, to, pawn: role === 'pawn' });
    }
  }
  moves.sort((a, b) => b.pawn - a.pawn);
  return [makeSquare(moves[0].from), makeSquare(moves[0].to)];
}

// Ticks Chess960 in the new-game dialog and types the start's number.
async function chooseChess960(page, number) {
  await page.waitForSelector('#new-game[open]');
  await page.$eval('#chess960', (el) => { el.checked = true; });
  await page.$eval('#chess960-number', (el, n) => { el.value = n; }, number);
}

// Whether the engine offers Chess960 (UCI_Chess960); the tests of its
// answers need it.
async function engineKnowsChess960(page) {
  return (await uciLog(page)).includes('< option name UCI_Chess960 type check default false');
}

async function setUpStart(page, text) {
  await page.$eval('#chess960-start', (el, v) => { el.value = v; }, text);
  await page.click('#chess960-load');
}

test('Chess960 starts typed in; both kings castle onto their rooks, dragged and clicked', async () => {
  const page = await site.open();
  // The new-game dialog refuses a number that is no start, and a FEN with it.
  for (const [number, fen, why] of [['960', '', /from 0 to 959/], ['12', '8/8/8/4k3/8/8/8/4K3 w - - 0 1', /not both/]]) {
    await chooseChess960(page, number);
    await page.$eval('#start-fen', (el, v) => { el.value = v; }, fen);
    await page.click('#play');
    await page.waitForSelector('#new-game-error:not([hidden])');
    assert.match(await page.$eval('#new-game-error', (e) => e.textContent), why);
    assert.equal(await page.$eval('#new-game', (e) => e.open), true);
  }
  await page.click('#cancel-new-game');
  // The analysis board, its engine switched off: the page alone.
  await page.click('#analysis-button');
  await waitState(page, (x) => x.mode === 'analysis');
  await page.click('#analysis-engine');
  for (const bad of ['1000', 'x', '-3', '5 5']) {
    await setUpStart(page, bad);
    assert.match(await page.$eval('#fen-error', (e) => e.textContent), /from 0 to 959/, bad);
  }
  await setUpStart(page, String(START));
  let s = await waitState(page, (x) => x.fen === FEN, 5000, 'the start set up');
  assert.equal(await page.$eval('#fen-error', (e) => e.hidden), true);
  assert.equal(await page.$eval('#variant', (e) => (e.hidden ? '' : e.textContent)), `Chess960, start ${START}`);
  // King onto rook, dragged for White and clicked for Black: each king
  // stays on g, its rook goes to f.
  for (const [i, move, from, to] of [[1, dragMove, 'f1', 'e3'], [2, clickMove, 'f8', 'e6'], [3, dragMove, 'g1', 'h1'], [4, clickMove, 'g8', 'h8']]) {
    await move(page, from, to);
    s = await waitState(page, (x) => x.moves.length === i, 5000, `the move ${from}${to}`);
  }
  assert.deepEqual(s.moves, ['Ne3', 'Ne6', 'O-O', 'O-O']);
  assert.equal(s.fen.split(' ')[0], 'rnbbqrk1/pppppppp/4n3/8/8/4N3/PPPPPPPP/RNBBQRK1');
  // "Start position" goes back to this start, not to the usual one; an empty
  // number sets up a random start.
  await page.click('#analysis-start');
  s = await waitState(page, (x) => x.moves.length === 0, 5000, 'the start again');
  assert.equal(s.fen, FEN);
  await setUpStart(page, '');
  s = await waitState(page, (x) => x.fen !== FEN, 5000, 'a random start');
  assert.match(await page.$eval('#variant', (e) => e.textContent), /^Chess960, start \d+$/);
  // A usual FEN set up afterwards is standard chess again.
  await page.$eval('#fen-input', (el, v) => { el.value = v; }, 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1');
  await page.click('#fen-load');
  s = await waitState(page, (x) => x.fen.startsWith('r3k2r'), 5000, 'the FEN set up');
  assert.equal(await page.$eval('#variant', (e) => e.hidden), true);
  assert.deepEqual(page.errors, []);
});

test('a Chess960 game from a number: the engine is told, answers legally after castling, the game survives a reload, and the engine\'s own castling is read', async (t) => {
  const page = await site.open();
  if (!(await engineKnowsChess960(page))) {
    t.skip('the engine does not offer UCI_Chess960');
    return;
  }
  await chooseChess960(page, String(START));
  await startGame(page, { side: 'white', level: 0, tc: '5 + 3' });
  let s = await state(page);
  assert.equal(s.fen, FEN);
  await dragMove(page, 'f1', 'e3');
  s = await waitState(page, (x) => x.moves.length === 2 && yourMove(x), 30000, 'the engine\'s first answer');
  await dragMove(page, 'g1', 'h1');
  s = await waitState(page, (x) => x.moves.length >= 3, 5000, 'the castling on the board');
  assert.equal(s.moves[2], 'O-O');
  const log = await uciLog(page);
  const chess960On = log.indexOf('> setoption name UCI_Chess960 value true');
  assert.ok(chess960On >= 0 && chess960On < log.indexOf('> ucinewgame'));
  const positions = log.filter((l) => l.startsWith('> position'));
  assert.ok(positions.every((l) => l.startsWith(`> position fen ${FEN}`)), positions.join('\n'));
  const answer = log.find((l) => l.startsWith('< bestmove')).split(' ')[2];
  assert.ok(log.includes(`> position fen ${FEN} moves f1e3 ${answer} g1h1`));
  const pgn = await page.evaluate(() => window.tarquen.pgn());
  assert.match(pgn, /\[Variant "Chess960"\]/);
  assert.ok(pgn.includes(`[FEN "${FEN}"]`));
  assert.match(pgn, / 2\. O-O /);

  // The engine plays on: every move it sends is legal in the page's record
  // (which refuses any other and says so).
  for (let ply = 3; ply < 12; ply += 2) {
    s = await waitState(page, (x) => x.result || (x.moves.length > ply && yourMove(x)), 30000, 'the engine\'s answer');
    assert.equal(await page.$eval('#engine-error', (e) => e.hidden), true, 'no move against the rules from the engine');
    if (s.result) break;
    await clickMove(page, ...plainMove(s.fen));
    await waitState(page, (x) => x.moves.length > ply + 1 || x.result, 5000, 'the player\'s move');
  }

  // A reload keeps the game as Chess960, castling still king takes rook.
  const before = (await state(page)).moves;
  await page.reload();
  await page.waitForFunction(() => window.tarquen.engine.log.some((e) => e.line === 'readyok'));
  s = await waitState(page, (x) => x.moves.length >= before.length, 5000, 'the restored game');
  assert.deepEqual(s.moves.slice(0, before.length), before);
  assert.equal(await page.$eval('#variant', (e) => e.textContent), `Chess960, start ${START}`);
  await page.waitForFunction(() => window.tarquen.engine.log.some((e) => e.line.startsWith('position fen')), { timeout: 30000 });
  assert.ok((await uciLog(page)).some((l) => l.startsWith(`> position fen ${FEN} moves f1e3 ${answer} g1h1`)));

  // The engine's own castling, king takes rook, is read as such: a game
  // from a FEN whose only move for the engine is to castle.
  await page.click('#resign');
  await page.click('#resign-yes');
  await page.click('#new-game-button');
  await page.$eval('#chess960', (el) => { el.checked = false; });
  await startGame(page, { side: 'black', level: 0, tc: '5 + 3', fen: ONLY_CASTLING });
  s = await waitState(page, (x) => x.moves.length === 1, 30000, 'the engine\'s castling');
  assert.deepEqual(s.moves, ['O-O']);
  assert.equal(s.fen.split(' ')[0], 'k4r2/8/8/8/8/7p/7P/5RK1');
  assert.equal(await page.$eval('#engine-error', (e) => e.hidden), true);
  assert.ok((await uciLog(page)).includes(`> position fen ${ONLY_CASTLING.replace(' H ', ' K ')}`));
  assert.deepEqual(page.errors, []);
});

test('the analysis board\'s engine reads a Chess960 position with castling king takes rook', async (t) => {
  const page = await site.open();
  if (!(await engineKnowsChess960(page))) {
    t.skip('the engine does not offer UCI_Chess960');
    return;
  }
  await page.click('#cancel-new-game');
  await page.click('#analysis-button');
  await waitState(page, (x) => x.mode === 'analysis');
  await setUpStart(page, String(START));
  // White castles; Black, to move, may castle the same way in the lines.
  for (const [i, [from, to]] of [['f1', 'e3'], ['f8', 'e6'], ['g1', 'h1']].entries()) {
    await clickMove(page, from, to);
    await waitState(page, (x) => x.moves.length === i + 1, 5000, `the move ${from}${to}`);
  }
  await page.waitForFunction(() => window.tarquen.lines().some((l) => l.depth >= 6), { timeout: 30000 });
  const log = await uciLog(page);
  assert.ok(log.includes('> setoption name UCI_Chess960 value true'));
  assert.ok(log.includes(`> position fen ${FEN} moves f1e3 f8e6 g1h1`));
  // Every line shown reads all the moves of the engine's line, none cut short.
  const { shown, pvs } = await page.evaluate(() => ({
    shown: [...document.querySelectorAll('#lines .line')].map((r) => ({ multipv: Number(r.dataset.multipv), text: r.querySelector('.pv').textContent })),
    pvs: Object.fromEntries(window.tarquen.lines().map((l) => [l.multipv, l.pv.length])),
  }));
  assert.ok(shown.length > 0);
  for (const { multipv, text } of shown) {
    assert.match(text, /^2\.\.\. \S+/, text);
    assert.equal(text.split(' ').filter((w) => !/^\d+\.+$/.test(w)).length, pvs[multipv], text);
  }
  // A line that begins by castling: the only move there is.
  await page.$eval('#fen-input', (el, v) => { el.value = v; }, ONLY_CASTLING);
  await page.click('#fen-load');
  await page.waitForFunction(() => window.tarquen.lines().some((l) => l.depth >= 4), { timeout: 30000 });
  assert.match(await page.$eval('#lines .pv', (e) => e.textContent), /^1\. O-O\b/);
  assert.deepEqual(page.errors, []);
});

test('a Chess960 game imported and reviewed: its engine is told, castles king takes rook, and the reviewed PGN keeps the variant', async (t) => {
  const page = await site.open();
  if (!(await engineKnowsChess960(page))) {
    t.skip('the engine does not offer UCI_Chess960');
    return;
  }
  // White's only move castles; Black's Kb7 then drops the f8 rook.
  const pgn = `[White "A"]\n[Black "B"]\n[SetUp "1"]\n[FEN "${ONLY_CASTLING}"]\n\n1. O-O Kb7 *\n`;
  const review = await importAndReview(page, pgn);
  const log = await page.evaluate(() => window.tarquen.reviewEngine().log.map((e) => `${e.dir} ${e.line}`));
  const on = log.indexOf('> setoption name UCI_Chess960 value true');
  assert.ok(on >= 0 && on < log.findIndex((l) => l.startsWith('> go')), log.join('\n'));
  const start = ONLY_CASTLING.replace(' H ', ' K ');
  assert.ok(log.includes(`> position fen ${start} moves g1h1`));
  assert.equal(review.best[0], 'g1h1');
  assert.deepEqual(review.marks, [null, 'blunder']);
  const [game] = parsePgn(review.pgn);
  assert.equal(game.headers.get('Variant'), 'Chess960');
  assert.equal(game.headers.get('FEN'), start);
  assert.deepEqual([...game.moves.mainline()].map((n) => n.san), ['O-O', 'Kb7']);
  // The engine's better line hangs beside Kb7, read to its end.
  const better = game.moves.children[0].children[1];
  assert.match(better.data.san, /^R/);
  assert.match(review.pgn, /Blunder\. R\S+ was best\./);
  assert.deepEqual(page.errors, []);
});
