// SPDX-License-Identifier: GPL-3.0-or-later
// The play controller: a game against the engine. It owns the game's data
// (game.js), its clock and the engine's searches for it; it shows them
// through the board and the view, and saves the game whenever it changes.
// Its face is the one of controller.js.

import { copyRecord } from './chess.js';
import { ChessClock, runningSide } from './clock.js';
import { Controller } from './controller.js';
import { LEVELS, NO_CLOCK_MOVE_MS, TIME_CONTROLS } from './config.js';
import { sendVariant } from './engine.js';
import { currentLevel, flagResult, other, resignResult, setLevel, afterUndo, takeBackPlies } from './game.js';
import { gameStatus, localDate, pgnTags, pgnText, playerName } from './format.js';
import { $, renderMoves, renderPlayers, renderThinking, setStatus } from './view.js';

// Tells the engine how strong to play.
function sendLevel(engine, index) {
  const level = LEVELS[index];
  if (level.elo) {
    engine.setOption('UCI_LimitStrength', 'true');
    engine.setOption('UCI_Elo', level.elo);
  } else {
    engine.setOption('UCI_LimitStrength', 'false');
  }
}

export class PlayController extends Controller {
  // app: the page (main.js); game: from game.js or the decoder; fresh: a new
  // game (the engine forgets the last one).
  constructor(app, game, { fresh }) {
    super(app);
    this.game = game;
    this.fresh = fresh;
    this.title = 'Back to the game';
    const tc = TIME_CONTROLS[game.tc];
    this.clock = tc.base ? new ChessClock(tc.base * 1000, tc.inc * 1000, app.now, game.times) : null;
    this.searching = false;
    this.generation = 0;   // a new one for each search this game starts
    this.thinking = null;  // the last search's info line, for the thinking box
    this.lowTimeSounded = false;
  }

  record() {
    return this.game.record;
  }

  // Nobody moves while the board looks back at an earlier position.
  movable() {
    return this.game.result || !this.atEnd() ? undefined : this.game.human;
  }

  // Not during a game: the analysis board would be a free adviser.
  allowsAnalysis() {
    return !!this.game.result;
  }

  // Not during a game either: a review is an adviser too.
  allowsReview() {
    return !!this.game.result;
  }

  reviewable() {
    const { game } = this;
    if (!game.result) return null;
    const headers = new Map(Object.entries(pgnTags(game)));
    headers.set('Result', game.result.result);
    return { headers, record: copyRecord(game.record), human: game.human };
  }

  analysisRecord() {
    return copyRecord(this.game.record);
  }

  enter() {
    const { app, game } = this;
    app.orientation = game.human;
    sendLevel(app.engine, currentLevel(game));
    sendVariant(app.engine, game.record);
    if (this.fresh) app.engine.send('ucinewgame');
    if (game.result) {
      app.changed();
    } else {
      this.startTurn();
    }
  }

  leave() {
    this.stopSearch();
    if (this.clock) this.clock.pause();
    this.save();
  }

  save() {
    this.app.store.saveGame(this.game, this.clock ? this.clock.toJSON() : null);
  }

  stopSearch() {
    this.generation++;
    if (this.searching) this.app.engine.cancel();
    this.searching = false;
  }

  engineTurn() {
    return !this.game.result && this.game.record.pos.turn !== this.game.human;
  }

  // Whose clock runs follows who is to move and whether the engine can think.
  updateClock() {
    if (!this.clock) return;
    this.clock.run(runningSide({
      turn: this.game.record.pos.turn,
      human: this.game.human,
      over: !!this.game.result,
      engineCanThink: this.app.canThink(),
    }));
  }

  // A turn begins: the game ends by the rules, or the side to move's clock
  // runs and the engine thinks when it is its turn.
  startTurn() {
    const ending = this.game.record.ending();
    if (ending) {
      this.endGame(ending);
      return;
    }
    this.updateClock();
    this.app.changed();
    if (this.engineTurn()) this.engineMove();
  }

  // The page was shown or hidden, or the engine stopped or came back.
  activity() {
    this.updateClock();
    if (this.engineTurn() && !this.searching) this.engineMove();
    this.app.render();
  }

  goCommand() {
    const c = this.clock;
    if (!c) return `go movetime ${NO_CLOCK_MOVE_MS}`;
    const w = Math.round(c.remaining('white'));
    const b = Math.round(c.remaining('black'));
    return `go wtime ${w} btime ${b} winc ${c.inc} binc ${c.inc}`;
  }

  async engineMove() {
    const { app, game } = this;
    if (!app.engine.up) return;
    this.stopSearch();
    const generation = this.generation;
    const record = game.record;
    const pos = record.pos.clone();
    this.searching = true;
    this.thinking = null;
    let move;
    try {
      move = await app.engine.go(record.uciPosition(), this.goCommand(), (info) => {
        if (generation !== this.generation) return;
        if (info.string && info.string.startsWith('book move')) {
          this.thinking = { book: true };
          this.renderThinking();
        }
        if (info.bound || !info.pv) return;
        this.thinking = { ...info, pos };
        this.renderThinking();
      });
    } catch {
      move = null;  // the engine died: the page says so
    }
    if (generation !== this.generation) return;
    this.searching = false;
    if (move === null || game.result || app.controller !== this) return;
    if (!record.play(move)) {
      app.engineFailed(`the engine sent a move that is not legal here (${move})`);
      return;
    }
    if (!app.marks.firstEngineMove) app.marks.firstEngineMove = performance.now();
    this.movePlayed(other(game.human));
    if (!game.result) app.board.playPremove();
  }

  boardMove(uci) {
    if (this.game.result || !this.atEnd() || !this.game.record.play(uci)) {
      this.app.render();
      return;
    }
    this.movePlayed(this.game.human);
  }

  movePlayed(mover) {
    this.app.moved(this.game.record, mover !== this.game.human);
    if (this.clock) {
      if (this.clock.flagged(mover)) {
        this.flag(mover);
        return;
      }
      this.clock.moved(mover);
    }
    this.startTurn();
  }

  endGame(result) {
    this.game.result = result;
    this.app.sounds.play('end');
    this.app.board.cancelPremove();
    this.stopSearch();
    this.updateClock();
    this.app.changed();
  }

  flag(color) {
    if (this.clock) {
      this.clock.pause();
      this.clock.left[color] = 0;
    }
    this.endGame(flagResult(color, this.game.record.pos));
  }

  // Ten times a second: a flag that fell, and the clocks shown.
  tick() {
    const side = this.clock && !this.game.result && this.clock.running;
    if (side && this.clock.flagged(side)) this.flag(side);
    // Once a game, when the player's clock falls under ten seconds.
    if (side === this.game.human && !this.lowTimeSounded && this.clock.remaining(side) < 10000) {
      this.lowTimeSounded = true;
      this.app.sounds.play('lowTime');
    }
    this.renderClocks();
  }

  resign() {
    if (!this.game.result) this.endGame(resignResult(this.game.human));
  }

  // Takes back the player's last move (and the engine's reply to it).
  takeBack() {
    const plies = takeBackPlies(this.game);
    if (!plies) return;
    this.stopSearch();
    this.app.board.cancelPremove();
    this.game.record.undo(plies);
    afterUndo(this.game);
    this.startTurn();
  }

  // The engine plays at this level from now on (the PGN says from where);
  // a search under way starts again at it.
  setLevel(index) {
    if (this.game.result || index === currentLevel(this.game)) return;
    setLevel(this.game, index);
    sendLevel(this.app.engine, index);
    this.save();
    if (this.searching) this.engineMove();
    this.app.render();
  }

  pgn() {
    return pgnText(this.game);
  }

  pgnFileName() {
    return `tarquen-${localDate(this.game.date, '-')}.pgn`;
  }

  renderThinking() {
    const show = this.app.settings.showThinking;
    renderThinking($('thinking'), show, this.thinking, this.game.record);
  }

  renderClocks() {
    const { game, clock } = this;
    const side = (color) => ({
      color,
      name: playerName(game, color),
      ms: clock ? clock.remaining(color) : null,
      running: clock ? clock.running === color : !game.result && game.record.pos.turn === color,
    });
    renderPlayers(side(other(this.app.orientation)), side(this.app.orientation));
  }

  render() {
    const { game } = this;
    setStatus(gameStatus(game), !!game.result);
    renderMoves($('moves'), game.record, this.shownPly(), (ply) => this.showPly(ply));
    $('pgn').value = this.pgn();
    $('takeback').disabled = takeBackPlies(game) === 0;
    $('resign').disabled = !!game.result;
    $('review-game').hidden = !game.result;
    $('level').disabled = !!game.result;
    $('level').value = String(currentLevel(game));
    this.renderThinking();
    this.renderClocks();
  }
}
