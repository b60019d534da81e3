// SPDX-License-Identifier: GPL-3.0-or-later
// What the page asks of a controller: the one face of playing a game
// (play.js), the analysis board (analysis.js) and the page without a game
// (below). The page (main.js) holds one controller at a time, calls these
// methods and never asks which kind it holds; a new mode of the page is a
// new controller.
//
//   name            what the tests read as the page's mode
//   panel           the id of the side panel it shows
//   title           the words of a button that returns to it
//   record()        the game record of the moment
//   shownRecord()   the record up to the ply the board shows (record()
//                   itself while the board follows the last move)
//   showPly(ply)    steps the board to a ply of the record (a click in the
//                   move list, the arrow keys)
//   shapes()        arrows on the board (chessground's shapes)
//   evaluation()    White's winning percentage in the shown position for
//                   the evaluation bar, or null for no bar
//   movable()       the color that may move pieces: 'white', 'black', 'both'
//                   or undefined
//   boardMove(uci)  a move the player made on the board
//   enter(), leave()   it becomes, or stops being, the page's controller
//   activity()      the page was shown or hidden, the engine stopped or came
//                   back, a setting changed: searches and clocks follow
//   tick()          ten times a second
//   render()        its panel, status line and player rows
//   save()          keeps what it has to keep in storage
//   allowsAnalysis()   whether the analysis board may open now
//   allowsReview()     whether a game may be imported and reviewed now
//   returnTo()         the controller a review opened from here returns to
//   reviewable()       its finished game to review ({ headers, record,
//                      human }), or null
//   analysisRecord()   the record the analysis board then starts from
//   pgn(), pgnFileName()   the game as PGN and a name for its file
// and the actions of its panel's buttons (resign, takeBack, setLevel, undo,
// toStart, loadFen, loadChess960), which do nothing where they do not apply.

import { GameRecord, INITIAL_FEN, copyRecord } from './chess.js';
import { DEFAULT_LEVEL } from './config.js';
import { $, renderMoves, renderPlayers, renderThinking, setStatus } from './view.js';

export class Controller {
  constructor(app) {
    this.app = app;
    this.name = 'play';
    this.panel = 'play-panel';
    this.title = 'New game';
    this.ply = null;      // the ply shown; null: the last one, as it comes
    this.prefix = null;   // the shown record when looking back, kept
  }

  record() { return null; }

  shownPly() {
    return this.ply === null ? this.record().moves.length : this.ply;
  }

  showPly(ply) {
    const last = this.record().moves.length;
    this.ply = ply >= last ? null : Math.max(0, ply);
    this.app.render();
  }

  shownRecord() {
    const record = this.record();
    if (this.ply === null || this.ply >= record.moves.length) return record;
    // Kept while the moves up to the ply stay the same (a take-back and
    // other moves make another game of the same length).
    const key = record.moves.slice(0, this.ply).map((m) => m.uci).join(' ');
    if (!this.prefix || this.prefix.startFen !== record.startFen || this.prefix.key !== key) {
      this.prefix = { startFen: record.startFen, key, copy: copyRecord(record, this.ply) };
    }
    return this.prefix.copy;
  }

  // Whether the board shows the last position (moves are played there).
  atEnd() {
    return this.ply === null;
  }

  shapes() { return []; }
  evaluation() { return null; }
  movable() { return undefined; }
  boardMove() { this.app.render(); }
  enter() { this.app.changed(); }
  leave() {}
  activity() { this.app.render(); }
  tick() {}
  render() {}
  save() {}
  allowsAnalysis() { return false; }
  allowsReview() { return true; }
  returnTo() { return this; }
  reviewable() { return null; }
  analysisRecord() { return new GameRecord(INITIAL_FEN); }
  pgn() { return ''; }
  pgnFileName() { return 'tarquen-game.pgn'; }
  resign() {}
  takeBack() {}
  setLevel() {}
  undo() {}
  toStart() {}
  loadFen() {}
  loadChess960() {}
}

// The page without a game: before the first one, or while another tab
// plays it (status says so).
export class NoGame extends Controller {
  constructor(app, status, { ask = true } = {}) {
    super(app);
    this.status = status;
    this.ask = ask;           // open the new-game dialog on entering
    this.start = new GameRecord(INITIAL_FEN);
  }

  record() { return this.start; }

  allowsAnalysis() { return this.ask; }

  allowsReview() { return this.ask; }

  enter() {
    this.app.changed();
    if (this.ask) this.app.openNewGame();
  }

  render() {
    setStatus(this.status);
    renderMoves($('moves'), this.start, this.shownPly(), (ply) => this.showPly(ply));
    $('pgn').value = '';
    for (const id of ['takeback', 'resign', 'level']) $(id).disabled = true;
    $('level').value = String(DEFAULT_LEVEL);
    renderThinking($('thinking'), false, null, this.start);
    const nobody = (color) => ({ color, name: '', ms: null, running: false });
    renderPlayers(nobody('black'), nobody('white'));
  }
}
