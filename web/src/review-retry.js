// SPDX-License-Identifier: GPL-3.0-or-later
// "Learn from your mistakes" on a reviewed game: one side's mistakes and
// blunders one at a time. In each, the position before the mistake asks for
// a better move; the engine's own move is taken at once, another move is
// searched as the review searched (same engine, same budget) and taken when
// it keeps the mover's winning chances within the margin of review.js; the
// solution is shown on request. The review controller (review-mode.js) owns
// one while it runs and draws it.

import { copyRecord } from './chess.js';
import { analysePosition, prepareEngine } from './review-engine.js';
import { retryAccepted, retryPlies } from './review.js';

export class Retry {
  // reviewed: { record, analysis, review, nodes }; engine(): a promise of
  // the review's engine; onChange(): something to draw.
  constructor(reviewed, side, engine, onChange) {
    this.reviewed = reviewed;
    this.side = side;
    this.engine = engine;
    this.onChange = onChange;
    this.plies = retryPlies(reviewed.review, side);
    this.k = 0;
    this.status = 'ask';     // 'checking', 'good', 'bad', 'shown'
    this.tried = '';         // the SAN of the move tried
    this.shown = null;       // the record on the board
    this.generation = 0;
    this.at(0);
  }

  // The ply of the mistake being worked on (the position before it).
  get ply() {
    return this.plies[this.k];
  }

  get last() {
    return this.k + 1 >= this.plies.length;
  }

  // Whether the player may move now.
  get asking() {
    return this.status === 'ask' || this.status === 'bad';
  }

  at(k) {
    this.generation++;
    this.k = k;
    this.status = 'ask';
    this.tried = '';
    this.shown = copyRecord(this.reviewed.record, this.ply);
  }

  // Goes to the next mistake; false after the last one.
  next() {
    if (this.last) return false;
    this.at(this.k + 1);
    return true;
  }

  showSolution() {
    if (this.status === 'checking') return;
    this.generation++;
    this.status = 'shown';
    this.shown = copyRecord(this.reviewed.record, this.ply);
  }

  // The engine's move in this position, drawn once the solution is asked for.
  solution() {
    return this.status === 'shown' ? this.reviewed.analysis.best[this.ply] : null;
  }

  // The player tried uci (UCI text) in the asked position.
  async tryMove(uci) {
    const { record, analysis, nodes } = this.reviewed;
    const i = this.ply;
    const tried = copyRecord(record, i);
    if (!this.asking || !tried.play(uci)) return;
    const generation = ++this.generation;
    this.shown = tried;
    this.tried = tried.moves[i].san;
    this.status = 'checking';
    this.onChange();
    let good = uci === analysis.best[i];
    if (!good) {
      try {
        const engine = await this.engine();
        prepareEngine(engine);
        const answer = await analysePosition(engine, tried, i + 1, nodes);
        if (generation !== this.generation || !answer) return;
        good = retryAccepted(analysis.evals[i], this.side, answer.eval, { move: uci, best: analysis.best[i] });
      } catch {
        good = false;
      }
    }
    if (generation !== this.generation) return;
    this.status = good ? 'good' : 'bad';
    if (!good) this.shown = copyRecord(record, i);
    this.onChange();
  }
}
