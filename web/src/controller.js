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
//   record()        the game record on the board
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
//   analysisRecord()   the record the analysis board then starts from
//   pgn(), pgnFileName()   the game as PGN and a name for its file
// and the actions of its panel's buttons (resign, takeBack, setLevel, undo,
// toStart, loadFen, loadChess960), which do nothing where they do not apply.

import { GameRecord, INITIAL_FEN } from './chess.js';
import { DEFAULT_LEVEL } from './config.js';
import { $, renderMoves, renderPlayers, renderThinking, setStatus } from './view.js';

// Tells the engine the rules of the record it is to search (UCI_Chess960:
// castling as king takes rook), unless it has them already.
export function sendVariant(engine, record) {
  const value = record.chess960 ? 'true' : 'false';
  if (engine.options.get('UCI_Chess960') !== value) engine.setOption('UCI_Chess960', value);
}

export class Controller {
  constructor(app) {
    this.app = app;
    this.name = 'play';
    this.panel = 'play-panel';
    this.title = 'New game';
  }

  record() { return null; }
  movable() { return undefined; }
  boardMove() { this.app.render(); }
  enter() { this.app.changed(); }
  leave() {}
  activity() { this.app.render(); }
  tick() {}
  render() {}
  save() {}
  allowsAnalysis() { return false; }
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

  enter() {
    this.app.changed();
    if (this.ask) this.app.openNewGame();
  }

  render() {
    setStatus(this.status);
    renderMoves($('moves'), this.start);
    $('pgn').value = '';
    for (const id of ['takeback', 'resign', 'level']) $(id).disabled = true;
    $('level').value = String(DEFAULT_LEVEL);
    renderThinking($('thinking'), false, null, this.start);
    const nobody = (color) => ({ color, name: '', ms: null, running: false });
    renderPlayers(nobody('black'), nobody('white'));
  }
}
