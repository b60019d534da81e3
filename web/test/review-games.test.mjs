// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop review (tools/review-games, two engine processes) writes for
// each game of a file exactly what the page's review modules give for the
// same engine's searches done one after another in a single process: same
// evaluations, marks, better lines and accuracies, the games in their order;
// in a file that mixes chess and Chess960 too.
// And the page's engine in the browser analyses a game exactly as the native
// one does.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { parsePgn } from 'chessops/pgn';
import { REVIEW_HASH_MB, analyseRecord, reviewAnalysed } from '../src/review-engine.js';
import { importGames, reviewedPgn } from '../src/review-pgn.js';
import { UciProcess } from '../uci-process.mjs';
import { ROOT, setUp, workerEngine } from './harness.mjs';

const NATIVE = path.join(ROOT, 'build/release/tarquen');
const NODES = 20000;

const GAMES = `[Event "Blunder"]
[Result "1-0"]

1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6?? { the blunder } (3... g6) 4. Qxf7# 1-0

[Event "Not legal"]

1. e4 e5 2. Ke3 *

[Event "Mate missed"]
[SetUp "1"]
[FEN "6k1/5ppp/8/8/8/8/5PPP/1R2R1K1 w - - 0 1"]

1. Re2 h6 2. Rb8+ Kh7 *

[Event "Opening"]

1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O *
`;

// The games of text reviewed by the desktop command (two engines) and, one
// after another, by the page's modules over one native engine: the written
// games (parsed) and the reviews, which must agree game by game.
async function reviewBothWays(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'review-'));
  const input = path.join(dir, 'games.pgn');
  const output = path.join(dir, 'reviewed.pgn');
  fs.writeFileSync(input, text);
  execFileSync(path.join(ROOT, 'tools/review-games'), ['--nodes', String(NODES), '--jobs', '2', '-o', output, input], { stdio: ['ignore', 'ignore', 'pipe'] });
  const written = parsePgn(fs.readFileSync(output, 'utf8'));
  const games = importGames(text);
  assert.equal(written.length, games.length);

  const engine = new UciProcess(NATIVE, [`hash=${REVIEW_HASH_MB}`]);
  await engine.start();
  const reviews = [];
  try {
    for (const [i, game] of games.entries()) {
      assert.equal(written[i].headers.get('Event'), game.headers.get('Event'));
      if (!game.record) {
        reviews.push(null);
        continue;
      }
      const analysis = await analyseRecord(engine, game.record, { nodes: NODES });
      const review = reviewAnalysed(game.record, analysis);
      const expected = parsePgn(reviewedPgn(game, analysis, review, NODES))[0];
      assert.deepEqual(written[i], expected, `game ${i + 1}`);
      reviews.push({ ...review, best: analysis.best });
    }
  } finally {
    await engine.quit();
  }
  return { written, reviews };
}

test('the desktop command gives the page\'s review of every game', { skip: !fs.existsSync(NATIVE) && 'no build/release/tarquen' }, async () => {
  const { written, reviews } = await reviewBothWays(GAMES);
  assert.match(written[1].comments.join(' '), /Not reviewed: 2\. Ke3 is not legal/);
  // What the review says about these games.
  assert.equal(reviews[0].moves[5].mark, 'blunder');
  assert.equal(reviews[0].moves[5].mate, 'allowed');
  assert.match(written[0].comments[0], /Black: .*1 blunder\./);
  const better = [...written[0].moves.mainlineNodes()][4].children.map((c) => c.data.san);
  assert.equal(better[0], 'Nf6');
  assert.ok(['g6', 'Qe7', 'Qf6'].includes(better[1]), `better move ${better[1]}`);
  // 1. Re2 lets the mate in one go: a lost mate (the search at this budget sees it).
  assert.equal(reviews[2].moves[0].mate, 'lost');
  assert.equal(reviews[3].sides.white.blunder + reviews[3].sides.black.blunder, 0);
});

// Whether the native engine plays Chess960 (the UCI_Chess960 option).
function nativeKnowsChess960() {
  if (!fs.existsSync(NATIVE)) return false;
  const out = execFileSync(NATIVE, { input: 'uci\nquit\n', encoding: 'utf8', cwd: path.dirname(NATIVE) });
  return out.includes('option name UCI_Chess960 type check');
}

// Chess960 between games of chess: White's only move castles king takes
// rook (the rook goes to f1), Black's Kb7 then drops the f8 rook.
const MIXED = `[Event "Chess"]

1. e4 e5 2. Nf3 Nc6 *

[Event "Chess960"]
[Variant "Chess960"]
[SetUp "1"]
[FEN "k4r2/8/8/8/8/7p/7P/6KR w H - 0 1"]

1. O-O Kb7 *

[Event "Chess again"]
[SetUp "1"]
[FEN "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"]

1. O-O O-O-O *
`;

test('the desktop command reviews Chess960 among games of chess', { skip: !nativeKnowsChess960() && 'no build/release/tarquen with UCI_Chess960' }, async () => {
  const { written, reviews } = await reviewBothWays(MIXED);
  assert.equal(written[1].headers.get('Variant'), 'Chess960');
  assert.equal(reviews[1].best[0], 'g1h1');
  assert.equal(reviews[1].moves[1].mark, 'blunder');
  assert.deepEqual([...written[1].moves.mainline()].map((n) => n.san), ['O-O', 'Kb7']);
  // Chess again once the Chess960 game is done: castling is the king's step.
  assert.equal(written[2].headers.get('Variant'), undefined);
  for (const best of reviews[2].best) assert.ok(!best || !/^e[18][ah][18]$/.test(best), best);
});

test('the page\'s engine analyses a game as the native engine does', { skip: !fs.existsSync(NATIVE) && 'no build/release/tarquen' }, async () => {
  const site = await setUp();
  after(() => site.close());
  const page = await site.open();
  const { record } = importGames(GAMES)[0];
  const browser = await workerEngine(page);
  const inBrowser = await analyseRecord(browser, record, { nodes: NODES });
  await browser.close();
  const native = new UciProcess(NATIVE);
  await native.start();
  const inNative = await analyseRecord(native, record, { nodes: NODES });
  await native.quit();
  assert.deepEqual(inBrowser, inNative);
  assert.deepEqual(reviewAnalysed(record, inBrowser), reviewAnalysed(record, inNative));
});
