// SPDX-License-Identifier: GPL-3.0-or-later
// A game's positions analysed by a UCI engine for its review, each at the
// same node budget from a cleared table, so that the review is the same on
// every machine and in every build of the engine (the page's worker, the
// native program).
//
// The engine is any object with send(line), setOption(name, value) keeping
// the options set in options, and go(positionLine, goLine, onInfo)
// resolving with the bestmove's move text (null when the search was
// cancelled), as the page's Engine; tools/review-games gives a native
// process the same methods.

import { INITIAL_FEN } from './chess.js';
import { sendVariant } from './engine.js';
import { reviewGame } from './review.js';

export const REVIEW_NODES = 1000000;  // nodes searched in each position
export const REVIEW_HASH_MB = 16;

// The options a review sets before its searches: no book moves (they have
// no score), one line, the full strength, a table of one size everywhere.
export function reviewOptions(hashMb = REVIEW_HASH_MB) {
  return [
    'setoption name OwnBook value false',
    'setoption name MultiPV value 1',
    'setoption name UCI_LimitStrength value false',
    `setoption name Hash value ${hashMb}`,
  ];
}

// The "position" command of position i of a game record.
export function positionLine(record, i) {
  const start = record.startFen === INITIAL_FEN ? 'startpos' : 'fen ' + record.startFen;
  const moves = record.moves.slice(0, i).map((m) => m.uci);
  return 'position ' + start + (moves.length ? ' moves ' + moves.join(' ') : '');
}

// The evaluation of a position without legal moves, or null.
export function terminalEval(pos) {
  if (pos.isCheckmate()) return { mate: 0 };
  if (pos.isStalemate()) return { cp: 0 };
  return null;
}

// White's view of an engine's score for the side to move.
export function whiteView(score, turn) {
  const sign = turn === 'white' ? 1 : -1;
  if (score.mate !== undefined) return { mate: score.mate === 0 ? 0 : sign * score.mate };
  return { cp: sign * score.cp };
}

// Sets the engine up for a review's searches.
export function prepareEngine(engine) {
  for (const line of reviewOptions()) engine.send(line);
}

// Analyses position i of the record: { eval, best, pv } (best and pv null
// for a position without moves), or null when the search was cancelled.
export async function analysePosition(engine, record, i, nodes = REVIEW_NODES) {
  const pos = record.positions[i];
  const terminal = terminalEval(pos);
  if (terminal) return { eval: terminal, best: null, pv: null };
  let last = null;
  sendVariant(engine, record);
  engine.send('ucinewgame');
  const move = await engine.go(positionLine(record, i), `go nodes ${nodes}`, (info) => {
    if (info.score && !info.bound && info.multipv === 1) last = info;
  });
  if (move === null) return null;
  if (!last) throw new Error(`the engine gave no score for ${positionLine(record, i)}`);
  return { eval: whiteView(last.score, pos.turn), best: move, pv: last.pv && last.pv[0] === move ? last.pv : [move] };
}

// The analysis of a game from its positions' analyses, in order:
// { evals, best, pvs }.
export function gatherAnalysis(results) {
  return { evals: results.map((r) => r.eval), best: results.map((r) => r.best), pvs: results.map((r) => r.pv) };
}

// Analyses every position of the record with one engine, or null when a
// search was cancelled. onPosition(done, total) follows the progress.
export async function analyseRecord(engine, record, { nodes = REVIEW_NODES, onPosition = () => {} } = {}) {
  prepareEngine(engine);
  const total = record.positions.length;
  const results = [];
  for (let i = 0; i < total; i++) {
    const result = await analysePosition(engine, record, i, nodes);
    if (!result) return null;
    results.push(result);
    onPosition(i + 1, total);
  }
  return gatherAnalysis(results);
}

// The review (review.js) of a record from its analysis.
export function reviewAnalysed(record, analysis) {
  return reviewGame(analysis.evals, record.start.turn, record.moves.map((m) => m.uci), analysis.best);
}
