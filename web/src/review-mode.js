// SPDX-License-Identifier: GPL-3.0-or-later
// The review controller: a finished or imported game analysed position by
// position by an engine of its own (app.reviewEngine(), so the board and the
// analysis board stay free), then shown as lichess shows its analysis: the
// evaluation graph, the marks in the move list, "X was best" with an arrow,
// each side's accuracy, average centipawn loss and marks, the reviewed PGN,
// and "learn from your mistakes". Same face as the other controllers
// (controller.js).

import { copyRecord } from './chess.js';
import { Controller } from './controller.js';
import { Retry } from './review-retry.js';
import { analysePosition, gatherAnalysis, prepareEngine, reviewAnalysed, REVIEW_NODES } from './review-engine.js';
import { drawGraph } from './review-graph.js';
import { moveComment, reviewedPgn, sideSummary } from './review-pgn.js';
import { MARKS, SYMBOL, other, retryPlies, turnAt, whiteCp, winPercent } from './review.js';
import { $, renderMoves, renderPlayers, setStatus } from './view.js';

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

const MARK_TITLES = { inaccuracy: 'Inaccuracies', mistake: 'Mistakes', blunder: 'Blunders' };

export class ReviewController extends Controller {
  // game: { headers (Map), record, human ('white', 'black' or null: an
  // imported game) }; back: the controller the back button returns to.
  constructor(app, game, back) {
    super(app);
    this.name = 'review';
    this.panel = 'review-panel';
    this.title = 'Back to the review';
    this.game = game;
    this.back = back;
    this.nodes = REVIEW_NODES;
    this.results = [];      // each position's { eval, best, pv }, in order
    this.state = 'idle';    // 'running', 'stopped', 'failed', 'done'
    this.problem = '';
    this.generation = 0;
    this.analysis = null;
    this.review = null;
    this.retry = null;      // learn from your mistakes: a Retry while it runs
    this.ply = game.record.moves.length;
  }

  record() {
    return this.game.record;
  }

  // Another game reviewed from here returns where this one would.
  returnTo() {
    return this.back;
  }

  shownRecord() {
    if (this.retry && this.retry.shown) return this.retry.shown;
    return super.shownRecord();
  }

  // In "learn from your mistakes", the side to find a move; otherwise
  // both: a move opens the analysis board from there.
  movable() {
    if (this.retry) return this.retry.asking ? this.retry.side : undefined;
    return 'both';
  }

  enter() {
    this.app.changed();
    if (this.state !== 'done') this.start();
  }

  leave() {
    this.stop();
  }

  // Searches the positions not yet searched, one after another.
  async start() {
    const record = this.game.record;
    const generation = ++this.generation;
    this.state = 'running';
    this.problem = '';
    this.app.render();
    try {
      const engine = await this.app.reviewEngine();
      if (generation !== this.generation) return;
      prepareEngine(engine);
      while (this.results.length < record.positions.length) {
        const result = await analysePosition(engine, record, this.results.length, this.nodes);
        if (generation !== this.generation) return;
        if (!result) {
          this.state = 'stopped';
          break;
        }
        this.results.push(result);
        this.renderProgress();
      }
    } catch (e) {
      if (generation !== this.generation) return;
      this.state = 'failed';
      this.problem = e.message;
    }
    if (this.results.length === record.positions.length) {
      this.analysis = gatherAnalysis(this.results);
      this.review = reviewAnalysed(record, this.analysis);
      this.state = 'done';
    }
    this.app.render();
  }

  stop() {
    if (this.state !== 'running') return;
    this.generation++;
    this.state = 'stopped';
    this.app.reviewEngine().then((engine) => engine.cancel(), () => {});
    this.app.render();
  }

  showPly(ply) {
    if (this.retry) return;
    this.ply = Math.max(0, Math.min(this.game.record.moves.length, ply));
    this.app.render();
  }

  shownPly() {
    return this.retry ? this.retry.shown.moves.length : this.ply;
  }

  atEnd() {
    return this.ply === this.game.record.moves.length;
  }

  boardMove(uci) {
    if (this.retry) {
      this.tryMove(uci);
      return;
    }
    // A move of the player's own: the analysis board from here.
    const record = copyRecord(this.game.record, this.ply);
    if (!record.play(uci)) {
      this.app.render();
      return;
    }
    this.app.analyse(record, this);
  }

  // The best move of the position before the shown move, when that move is
  // marked; in "learn from your mistakes", the solution once asked for.
  bestArrow() {
    if (!this.review) return null;
    if (this.retry) return this.retry.solution();
    const i = this.ply - 1;
    return i >= 0 && this.review.moves[i].mark ? this.analysis.best[i] : null;
  }

  shapes() {
    const best = this.bestArrow();
    return best ? [{ orig: best.slice(0, 2), dest: best.slice(2, 4), brush: 'green' }] : [];
  }

  evaluation() {
    const i = this.retry ? this.retry.ply : this.ply;
    const r = this.results[i];
    return r ? winPercent(whiteCp(r.eval, turnAt(this.game.record.start.turn, i))) : 50;
  }

  pgn() {
    const tags = this.game.headers;
    return this.review ? reviewedPgn(this.game, this.analysis, this.review, this.nodes) : this.game.record.pgn(Object.fromEntries(tags), tags.get('Result') || '*');
  }

  pgnFileName() {
    return 'tarquen-review.pgn';
  }

  // ---------------------------------------------------------------------
  // Learn from your mistakes (review-retry.js)
  // ---------------------------------------------------------------------
  startRetry(side) {
    if (!this.review || retryPlies(this.review, side).length === 0) return;
    const reviewed = { record: this.game.record, analysis: this.analysis, review: this.review, nodes: this.nodes };
    this.retry = new Retry(reviewed, side, () => this.app.reviewEngine(), () => this.app.changed());
    this.app.orientation = side;
    this.app.changed();
  }

  tryMove(uci) {
    this.retry.tryMove(uci);
    this.app.render();
  }

  showSolution() {
    if (!this.retry) return;
    this.retry.showSolution();
    this.app.changed();
  }

  nextRetry() {
    if (!this.retry) return;
    if (this.retry.next()) this.app.changed();
    else this.endRetry();
  }

  endRetry() {
    if (!this.retry) return;
    this.ply = this.retry.ply + 1;
    this.retry = null;
    this.app.changed();
  }

  // ---------------------------------------------------------------------
  // Showing it
  // ---------------------------------------------------------------------
  renderProgress() {
    const total = this.game.record.positions.length;
    const done = this.results.length;
    const bar = $('review-progress');
    bar.max = total;
    bar.value = done;
    $('review-progress-box').hidden = this.state === 'done';
    const words = {
      idle: 'The review starts…',
      running: `Analysing position ${Math.min(done + 1, total)} of ${total} (${this.nodes.toLocaleString('en')} nodes each)…`,
      stopped: `The review stopped at position ${done} of ${total}.`,
      failed: `The review stopped: ${this.problem}.`,
    };
    $('review-progress-text').textContent = words[this.state] || '';
    $('review-stop').hidden = this.state !== 'running';
    $('review-go-on').hidden = !['stopped', 'failed'].includes(this.state);
  }

  renderFigures() {
    const table = $('review-figures');
    table.textContent = '';
    const head = el('tr');
    const columns = [['', ''], ['Accuracy', 'Accuracy'], ['ACPL', 'Average centipawn loss'], ...MARKS.map((m) => [SYMBOL[m], MARK_TITLES[m]])];
    for (const [text, title] of columns) {
      const th = el('th', null, text);
      if (title && title !== text) {
        th.title = title;
        th.setAttribute('aria-label', title);
      }
      head.append(th);
    }
    table.append(head);
    for (const side of ['white', 'black']) {
      const f = this.review.sides[side];
      const row = el('tr');
      row.dataset.side = side;
      row.append(el('th', null, side === 'white' ? 'White' : 'Black'));
      row.append(el('td', 'accuracy', f.accuracy === null ? '–' : `${Math.round(f.accuracy)}%`));
      row.append(el('td', 'acpl', f.acpl === null ? '–' : String(Math.round(f.acpl))));
      for (const m of MARKS) row.append(el('td', m, String(f[m])));
      row.title = sideSummary(f);
      table.append(row);
    }
  }

  // The shown move and its comment; none while a better move is asked for
  // (it would give the answer away).
  renderComment() {
    const box = $('review-comment');
    box.hidden = !!this.retry;
    const i = this.ply - 1;
    if (i < 0) {
      box.textContent = 'The start of the game.';
      return;
    }
    const record = this.game.record;
    const move = record.moves[i];
    const number = `${record.positions[i].fullmoves}${record.positions[i].turn === 'white' ? '.' : '…'}`;
    const { text } = moveComment(record, this.analysis, this.review, i);
    box.textContent = `${number} ${move.san}${text ? ' ' + text : ''}`;
  }

  renderRetry() {
    const r = this.retry;
    $('retry').hidden = !r;
    $('review-done').hidden = !!r;
    if (!r) return;
    const i = r.ply;
    const record = this.game.record;
    const played = record.moves[i].san;
    const best = moveComment(record, this.analysis, this.review, i).better[0];
    const words = {
      ask: `Mistake ${r.k + 1} of ${r.plies.length}: ${played} was played here. Find a better move for ${r.side === 'white' ? 'White' : 'Black'}.`,
      checking: `${r.tried}: the engine looks at it…`,
      good: `${r.tried} is good. ${r.last ? 'That was the last one.' : 'On to the next one.'}`,
      bad: `${r.tried} is not better. Try another move.`,
      shown: `${best} was best.`,
    };
    $('retry-text').textContent = words[r.status];
    $('retry-text').dataset.status = r.status;
    $('retry-solution').disabled = r.status === 'checking' || r.status === 'shown';
    $('retry-next').textContent = r.last ? 'Finish' : 'Next mistake';
  }

  render() {
    const { game } = this;
    // PGN's "?" is no name.
    const name = (tag, fallback) => (game.headers.get(tag) || '?') !== '?' ? game.headers.get(tag) : fallback;
    const white = name('White', 'White');
    const black = name('Black', 'Black');
    setStatus(this.retry ? 'Learn from your mistakes' : this.state === 'done' ? `Review: ${white} – ${black}` : 'Reviewing the game…');
    this.renderProgress();
    renderMoves($('review-moves'), game.record, this.retry ? this.retry.ply : this.ply, (ply) => this.showPly(ply), this.review && this.review.moves);
    const done = this.state === 'done';
    $('review-result').hidden = !done;
    $('review-back').textContent = this.back.title;
    if (done) {
      drawGraph($('review-graph'), this.review, this.retry ? this.retry.ply : this.ply, (ply) => this.showPly(ply));
      this.renderFigures();
      this.renderComment();
      this.renderRetry();
      const sides = game.human ? [game.human] : ['white', 'black'];
      for (const side of ['white', 'black']) {
        const button = $(`retry-${side}`);
        const count = retryPlies(this.review, side).length;
        button.hidden = !sides.includes(side) || count === 0;
        button.textContent = game.human ? `Learn from your mistakes (${count})` : `Learn from ${side === 'white' ? 'White' : 'Black'}'s mistakes (${count})`;
      }
      $('review-pgn').value = this.pgn();
    }
    const player = (color) => ({ color, name: color === 'white' ? white : black, ms: null, running: false });
    renderPlayers(player(other(this.app.orientation)), player(this.app.orientation));
  }
}
