// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis controller: a board where the player moves both sides and the
// engine shows its best lines (go infinite, MultiPV). The engine thinks only
// while the switch is on and the page is shown; the board is offered only
// when no game is in progress (main.js asks allowsAnalysis()). Same face as
// the play controller (play.js).

import { GameRecord, INITIAL_FEN, legalMoveFromUci, positionFromFen } from './chess.js';
import { chess960Start } from './chess960.js';
import { ANALYSIS_LINES } from './config.js';
import { Controller } from './controller.js';
import { sendVariant } from './engine.js';
import { fenProblem } from './format.js';
import { whiteView } from './review-engine.js';
import { whiteCp, winPercent } from './review.js';
import { $, renderLines, renderMoves, renderPlayers, setStatus } from './view.js';

export class AnalysisController extends Controller {
  // record: the moves to start from (a copy: the board changes it); back:
  // the controller the "back" button returns to.
  constructor(app, record, back) {
    super(app);
    this.analysed = record;
    this.back = back;
    this.name = 'analysis';
    this.panel = 'analysis-panel';
    this.lines = new Map();  // multipv -> info
    this.searching = false;
    this.generation = 0;
  }

  record() {
    return this.analysed;
  }

  movable() {
    return 'both';
  }

  // Already here.
  allowsAnalysis() {
    return false;
  }

  enter() {
    this.app.engine.setOption('MultiPV', ANALYSIS_LINES);
    $('fen-error').hidden = true;
    this.changed();
  }

  leave() {
    this.stopSearch();
    this.app.engine.setOption('MultiPV', 1);
  }

  stopSearch() {
    this.generation++;
    if (this.searching) this.app.engine.cancel();
    this.searching = false;
  }

  // Why the engine does not think now, in words; null when it may.
  offReason() {
    if (!this.app.settings.analysisEngine) return 'The engine is switched off.';
    if (!this.app.engine.up) return 'The engine is not running.';
    if (!this.app.canThink()) return 'The engine waits while the page is hidden.';
    return null;
  }

  // The position changed: its lines are searched anew.
  changed() {
    this.stopSearch();
    this.lines = new Map();
    this.app.changed();
    this.search();
  }

  // The shown position's lines (a step back in the moves analyses there).
  search() {
    const record = this.shownRecord();
    if (this.searching || record.ending() || this.offReason()) return;
    const generation = this.generation;
    const pos = record.pos.clone();
    this.searching = true;
    sendVariant(this.app.engine, record);
    this.app.engine.go(record.uciPosition(), 'go infinite', (info) => {
      if (generation !== this.generation || info.bound || !info.pv) return;
      this.lines.set(info.multipv || 1, { ...info, pos });
      this.renderLines();
    }).catch(() => {}).finally(() => {
      if (generation === this.generation) this.searching = false;
    });
  }

  // Shown or hidden, the engine stopped or back, the switch turned: the
  // search pauses or goes on.
  activity() {
    if (this.offReason()) {
      this.stopSearch();
      this.lines = new Map();
    } else {
      this.search();
    }
    this.app.render();
  }

  showPly(ply) {
    const last = this.analysed.moves.length;
    this.ply = ply >= last ? null : Math.max(0, ply);
    this.changed();
  }

  // A move played while looking back starts a line of its own from there.
  boardMove(uci) {
    const shown = this.shownRecord();
    if (!legalMoveFromUci(shown.pos, uci, shown.chess960)) {
      this.app.render();
      return;
    }
    this.analysed.undo(this.analysed.moves.length - shown.moves.length);
    this.ply = null;
    this.analysed.play(uci);
    this.app.moved(this.analysed, false);
    this.changed();
  }

  // The best line's first move as an arrow.
  shapes() {
    const best = this.lines.get(1);
    if (!best || !best.pv || !best.pv[0]) return [];
    return [{ orig: best.pv[0].slice(0, 2), dest: best.pv[0].slice(2, 4), brush: 'blue' }];
  }

  // White's winning chances from the best line.
  evaluation() {
    const best = this.lines.get(1);
    if (!best || !best.score) return 50;
    return winPercent(whiteCp(whiteView(best.score, best.pos.turn), best.pos.turn));
  }

  undo() {
    this.analysed.undo(1);
    this.ply = null;
    this.changed();
  }

  // The usual start; in Chess960, the start of this board's game.
  toStart() {
    this.ply = null;
    const chess960 = this.analysed.chess960;
    this.analysed = new GameRecord(chess960 ? this.analysed.startFen : INITIAL_FEN, { chess960 });
    this.changed();
  }

  showError(text) {
    $('fen-error').hidden = !text;
    $('fen-error').textContent = text || '';
  }

  loadFen(text) {
    const { pos, error } = positionFromFen(text);
    this.showError(pos ? null : fenProblem(error));
    if (!pos) return;
    this.ply = null;
    this.analysed = new GameRecord(text);
    this.changed();
  }

  // A Chess960 start: the number typed in, or a random one when none is.
  loadChess960(text) {
    const { fen, problem } = chess960Start(text);
    this.showError(problem ? `Not a start: ${problem}.` : null);
    if (problem) return;
    this.ply = null;
    this.analysed = new GameRecord(fen, { chess960: true });
    this.changed();
  }

  renderLines() {
    renderLines($('lines'), this.shownRecord(), this.lines, this.offReason());
    // On the press, not the click: the rows are drawn anew with each of the
    // engine's lines, and a click needs the same row under press and release.
    $('lines').onpointerdown = (e) => {
      const row = e.target.closest('.line');
      if (row) this.playLine(Number(row.dataset.multipv));
    };
    this.app.renderBoardExtras();
  }

  // A click on an engine line plays its moves on the board.
  playLine(multipv) {
    const line = this.lines.get(multipv);
    if (!line || !line.pv) return;
    const shown = this.shownRecord();
    this.analysed.undo(this.analysed.moves.length - shown.moves.length);
    this.ply = null;
    for (const uci of line.pv) if (!this.analysed.play(uci)) break;
    this.changed();
  }

  render() {
    setStatus('Analysis board');
    renderMoves($('analysis-moves'), this.analysed, this.shownPly(), (ply) => this.showPly(ply));
    const fen = $('fen-input');
    if (document.activeElement !== fen) fen.value = this.analysed.fen;
    $('analysis-engine').checked = this.app.settings.analysisEngine;
    $('analysis-back').textContent = this.back.title;
    this.renderLines();
    const player = (color) => ({ color, name: color === 'white' ? 'White' : 'Black', ms: null, running: false });
    const bottom = this.app.orientation;
    renderPlayers(player(bottom === 'white' ? 'black' : 'white'), player(bottom));
  }
}
