// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the page's parts put together (the engine, the board, storage,
// the tab that owns the game, the controller of the moment) and the controls
// wired to them. What the page decides lives in the other modules; see
// web/README.md for which module may touch what.

import { AnalysisController } from './analysis.js';
import { Board } from './board.js';
import { copyRecord, positionFromFen } from './chess.js';
import { chess960Start } from './chess960.js';
import { DEFAULT_LEVEL, DEFAULT_TC, LEVELS, SIDES, TIME_CONTROLS, UNREADABLE_GAME_KEY, hashFromAddress } from './config.js';
import { NoGame } from './controller.js';
import { Engine } from './engine.js';
import { fenProblem, levelLabel } from './format.js';
import { spokenMove, typedMove } from './move-text.js';
import { keyForBoard, plyAfterKey } from './navigation.js';
import { importGames } from './review-pgn.js';
import { ReviewController } from './review-mode.js';
import { Sounds, soundOfMove } from './sounds.js';
import { createGame } from './game.js';
import { PlayController } from './play.js';
import { Store } from './storage.js';
import { GameOwnership } from './tabs.js';
import { $, announce, download, renderEvalBar, renderLog, renderVariant, showNotice } from './view.js';

const address = new URLSearchParams(location.search);
const hash = hashFromAddress(address.get('hash'));

function browserStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;  // forbidden: the page goes on unsaved
  }
}

const app = {
  marks: { pageStart: 0 },
  now: () => performance.now(),
  store: new Store(browserStorage()),
  controller: null,
  orientation: 'white',
  visible: document.visibilityState !== 'hidden',

  // The engine's worker can think: the page is shown, the engine runs, and
  // this tab owns the game.
  canThink() {
    return this.visible && this.engine.up && this.ownership.owned;
  },

  // The game or the position changed: a promotion being chosen is given up,
  // the game is saved and shown.
  changed() {
    this.board.positionChanged();
    $('resign-confirm').hidden = true;
    this.controller.save();
    this.render();
  },

  render() {
    const c = this.controller;
    this.board.show(c.shownRecord(), this.orientation, c.movable());
    this.renderBoardExtras();
    for (const panel of ['play-panel', 'analysis-panel', 'review-panel']) $(panel).hidden = c.panel !== panel;
    document.body.dataset.mode = c.name;
    $('analysis-button').disabled = !c.allowsAnalysis();
    $('import-button').disabled = !c.allowsReview();
    $('new-game-button').disabled = !this.ownership.owned;
    renderVariant(c.record());
    c.render();
    renderLog(this.engine);
  },

  // The arrows and the evaluation bar, which follow the engine's lines.
  renderBoardExtras() {
    const c = this.controller;
    this.board.setShapes(c.shapes());
    renderEvalBar(c.evaluation(), this.orientation);
  },

  // A move was played on record: its sound, and the engine's in words.
  moved(record, byEngine) {
    const san = record.moves[record.moves.length - 1].san;
    this.sounds.play(soundOfMove(san));
    if (byEngine) announce(`Tarquen plays ${spokenMove(san)}`);
  },

  // The analysis board from record; its back button returns to back.
  analyse(record, back) {
    this.setController(new AnalysisController(this, record, back));
  },

  // Reviews game ({ headers, record, human }); back as for analyse.
  review(game, back) {
    this.setController(new ReviewController(this, game, back));
  },

  // The review's own engine, started at its first use.
  reviewEngine() {
    if (!this.reviewStarting || this.reviewEngineObject.failed) {
      this.reviewEngineObject = new Engine({
        workerUrl: new URL('engine-worker.js', import.meta.url),
        onFail: () => {},
      });
      this.reviewStarting = this.reviewEngineObject.start().then(() => this.reviewEngineObject);
    }
    return this.reviewStarting;
  },

  setController(next) {
    if (this.controller) this.controller.leave();
    this.controller = next;
    next.enter();
  },

  openNewGame,

  engineFailed(reason) {
    if (!this.engine.failed) this.engine.fail(reason);
    $('engine-error-text').textContent = `The engine stopped working (${reason}). ` +
      'Your game is kept: restart the engine to go on from this position.';
    $('engine-error').hidden = false;
    this.controller.activity();
  },
};

app.settings = app.store.loadSettings();
app.sounds = new Sounds(app.settings.muted);
app.engine = new Engine({
  workerUrl: new URL('engine-worker.js' + (address.has('hash') ? `?hash=${hash.mb}` : ''), import.meta.url),
  onFail: (reason) => app.engineFailed(reason),
});
app.board = new Board($('board'), $('promotion'), (uci) => {
  if (uci) app.controller.boardMove(uci);
  else app.render();
});
app.ownership = new GameOwnership(() => {
  app.setController(new NoGame(app, 'This game went on in another tab.', { ask: false }));
  offerTakeOver('The game is now played in another tab.');
});

function offerTakeOver(text) {
  showNotice({ text, action: 'Play here', onAction: takeOver });
}

async function takeOver() {
  showNotice({ text: 'Taking the game over from the other tab…' });
  await app.ownership.claim({ take: true });
  showNotice(null);
  restoreGame();
  app.controller.activity();
}

// The saved game, or the page without a game.
function restoreGame() {
  const { game, problem } = app.store.loadGame();
  if (problem) {
    showNotice({
      text: `The saved game could not be read: ${problem}. It is kept in this browser's storage under "${UNREADABLE_GAME_KEY}".`,
      action: 'OK',
      onAction: () => showNotice(null),
    });
  }
  if (game) app.setController(new PlayController(app, game, { fresh: false }));
  else app.setController(new NoGame(app, 'Choose a side, a level and a time control to start.'));
  return game;
}

function newGame({ side, level, tc, fen, chess960 = false }) {
  const human = side === 'random' ? (Math.random() < 0.5 ? 'white' : 'black') : side;
  const game = createGame({ human, level, tc, fen, chess960, date: new Date().toISOString() });
  app.setController(new PlayController(app, game, { fresh: true }));
}

// ---------------------------------------------------------------------------
// The new-game dialog and the controls
// ---------------------------------------------------------------------------
function fillChoices() {
  LEVELS.forEach((l, i) => {
    const text = levelLabel(i);
    $('level').append(new Option(text, String(i)));
    const label = document.createElement('label');
    const input = document.createElement('input');
    input.type = 'radio';
    input.name = 'level';
    input.value = String(i);
    label.append(input, ' ' + text);
    $('level-choices').append(label);
  });
  TIME_CONTROLS.forEach((t, i) => $('time-control').append(new Option(t.label, String(i))));
}

function openNewGame() {
  const form = $('new-game-form');
  const last = app.settings.lastGame || { side: 'white', level: DEFAULT_LEVEL, tc: DEFAULT_TC };
  form.elements.side.value = last.side;
  form.elements.level.value = String(last.level);
  $('time-control').value = String(last.tc);
  $('start-fen').value = '';
  $('new-game-error').hidden = true;
  if (!$('new-game').open) $('new-game').showModal();
}

// The start the dialog asks for: { fen, chess960 }, or { problem } in words.
function dialogStart() {
  const fen = $('start-fen').value.trim();
  if ($('chess960').checked) {
    if (fen) return { problem: 'That start cannot be played: give a FEN or a Chess960 start, not both.' };
    const start = chess960Start($('chess960-number').value);
    return start.problem ? { problem: `That start cannot be played: ${start.problem}.` } : { fen: start.fen, chess960: true };
  }
  const { pos, error } = fen ? positionFromFen(fen) : { pos: true };
  return pos ? { fen, chess960: false } : { problem: `That position cannot be played: ${fenProblem(error)}.` };
}

function startFromDialog(event) {
  const form = $('new-game-form');
  if (event.submitter && event.submitter.value === 'cancel') return;
  const start = dialogStart();
  if (start.problem) {
    event.preventDefault();
    $('new-game-error').textContent = start.problem;
    $('new-game-error').hidden = false;
    return;
  }
  const level = Number(form.elements.level.value);
  const tc = Number($('time-control').value);
  const side = form.elements.side.value;
  const choice = {
    side: SIDES.includes(side) ? side : 'white',
    level: LEVELS[level] ? level : DEFAULT_LEVEL,
    tc: TIME_CONTROLS[tc] ? tc : DEFAULT_TC,
  };
  app.settings.lastGame = choice;
  app.store.saveSettings(app.settings);
  newGame({ ...choice, ...start });
}

async function copyPgn(button, area) {
  const text = app.controller.pgn();
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    area.select();
    document.execCommand('copy');
  }
  button.textContent = 'Copied';
  setTimeout(() => { button.textContent = 'Copy'; }, 1500);
}

// The controller's own game, reviewed.
function reviewOwnGame() {
  const game = app.controller.reviewable();
  if (game) app.review(game, app.controller);
}

// A game pasted or opened as PGN, reviewed.
function openImport() {
  $('import-error').hidden = true;
  $('import-text').value = '';
  $('import-file').value = '';
  $('import').showModal();
}

function importPgn(event) {
  if (event.submitter && event.submitter.value === 'cancel') return;
  const text = $('import-text').value;
  let games = [];
  try {
    games = importGames(text.slice(0, 1000000));
  } catch {
    games = [];
  }
  const game = games.find((g) => g.record && g.record.moves.length > 0);
  if (!game) {
    event.preventDefault();
    const problem = games.find((g) => g.error);
    $('import-error').textContent = problem ? `That game cannot be reviewed: ${problem.error}.` : 'No game with moves was found in that text.';
    $('import-error').hidden = false;
    return;
  }
  app.review({ headers: game.headers, record: game.record, human: null }, app.controller.returnTo());
}

async function readImportFile() {
  const file = $('import-file').files[0];
  if (!file) return;
  if (file.size > 1000000) {
    $('import-error').textContent = 'That file is larger than 1 MB: review it with tools/review-games on a computer.';
    $('import-error').hidden = false;
    return;
  }
  $('import-text').value = await file.text();
}

// A move typed in the field under the board.
function typedEntry(event) {
  if (event.key !== 'Enter') return;
  event.preventDefault();
  const input = $('move-input');
  const c = app.controller;
  const record = c.shownRecord();
  const uci = typedMove(record.pos, input.value, record.chess960);
  const mover = c.movable();
  if (!uci || !(mover === 'both' || mover === record.pos.turn)) {
    $('move-input-error').textContent = input.value.trim() ? `${input.value.trim()} cannot be played here.` : '';
    input.setAttribute('aria-invalid', 'true');
    return;
  }
  $('move-input-error').textContent = '';
  input.removeAttribute('aria-invalid');
  input.value = '';
  c.boardMove(uci);
}

// The arrow keys and Home/End step through the moves.
function stepKey(event) {
  if (event.altKey || event.ctrlKey || event.metaKey || !keyForBoard(event.target) || document.querySelector('dialog[open]')) return;
  const c = app.controller;
  const record = c.record();
  if (!record) return;
  const ply = plyAfterKey(event.key, c.shownPly(), record.moves.length);
  if (ply === null) return;
  event.preventDefault();
  c.showPly(ply);
}

function renderMute() {
  const button = $('mute');
  button.setAttribute('aria-pressed', String(!app.sounds.muted));
  button.classList.toggle('muted', app.sounds.muted);
}

async function restartEngine() {
  $('engine-error').hidden = true;
  app.controller.activity();
  try {
    await app.engine.start();
  } catch {
    return;  // engineFailed shows the message again
  }
  app.controller.activity();
}

// Shown, hidden, frozen or resumed: the engine's clock and the analysis
// follow; a hidden page may never come back, so the game is saved.
function pageActivity(visible) {
  app.visible = visible;
  if (!visible) app.controller.save();
  app.controller.activity();
}

function wire() {
  const c = () => app.controller;
  $('new-game-button').onclick = openNewGame;
  $('new-game-form').addEventListener('submit', startFromDialog);
  $('analysis-button').onclick = () => {
    if (c().allowsAnalysis()) app.analyse(c().analysisRecord(), c());
  };
  $('import-button').onclick = () => {
    if (c().allowsReview()) openImport();
  };
  $('import-form').addEventListener('submit', importPgn);
  $('import-file').onchange = readImportFile;
  $('review-game').onclick = reviewOwnGame;
  $('review-back').onclick = () => app.setController(c().back);
  $('review-stop').onclick = () => c().stop();
  $('review-go-on').onclick = () => c().start();
  $('review-analyse').onclick = () => app.analyse(copyRecord(c().record(), c().shownPly()), c());
  $('retry-white').onclick = () => c().startRetry('white');
  $('retry-black').onclick = () => c().startRetry('black');
  $('retry-solution').onclick = () => c().showSolution();
  $('retry-next').onclick = () => c().nextRetry();
  $('retry-stop').onclick = () => c().endRetry();
  $('review-copy').onclick = () => copyPgn($('review-copy'), $('review-pgn'));
  $('review-download').onclick = () => download(c().pgnFileName(), c().pgn());
  for (const [id, step] of [['nav-first', () => 0], ['nav-prev', (p) => p - 1], ['nav-next', (p) => p + 1], ['nav-last', () => Infinity]]) {
    $(id).onclick = () => {
      const record = c().record();
      if (record) c().showPly(Math.min(record.moves.length, Math.max(0, step(c().shownPly()))));
    };
  }
  $('move-input').addEventListener('keydown', typedEntry);
  document.addEventListener('keydown', stepKey);
  renderMute();
  $('mute').onclick = () => {
    app.sounds.muted = !app.sounds.muted;
    app.settings.muted = app.sounds.muted;
    app.store.saveSettings(app.settings);
    renderMute();
  };
  $('analysis-back').onclick = () => app.setController(c().back);
  $('analysis-undo').onclick = () => c().undo();
  $('analysis-start').onclick = () => c().toStart();
  $('analysis-flip').onclick = $('flip').onclick = () => {
    app.orientation = app.orientation === 'white' ? 'black' : 'white';
    app.render();
  };
  $('fen-load').onclick = () => c().loadFen($('fen-input').value);
  $('chess960-load').onclick = () => c().loadChess960($('chess960-start').value);
  $('takeback').onclick = () => c().takeBack();
  $('resign').onclick = () => { $('resign-confirm').hidden = false; };
  $('resign-no').onclick = () => { $('resign-confirm').hidden = true; };
  $('resign-yes').onclick = () => {
    $('resign-confirm').hidden = true;
    c().resign();
  };
  $('restart-engine').onclick = restartEngine;
  $('level').onchange = () => c().setLevel(Number($('level').value));
  $('show-thinking').checked = app.settings.showThinking;
  $('show-thinking').onchange = () => {
    app.settings.showThinking = $('show-thinking').checked;
    app.store.saveSettings(app.settings);
    app.render();
  };
  $('analysis-engine').onchange = () => {
    app.settings.analysisEngine = $('analysis-engine').checked;
    app.store.saveSettings(app.settings);
    c().activity();
  };
  $('copy-pgn').onclick = () => copyPgn($('copy-pgn'), $('pgn'));
  $('download-pgn').onclick = () => download(c().pgnFileName(), c().pgn());
  $('debug').addEventListener('toggle', () => renderLog(app.engine));
  setInterval(() => {
    c().tick();
    renderLog(app.engine);
  }, 100);
  document.addEventListener('visibilitychange', () => pageActivity(document.visibilityState === 'visible'));
  document.addEventListener('freeze', () => pageActivity(false));
  document.addEventListener('resume', () => pageActivity(document.visibilityState === 'visible'));
  window.addEventListener('pagehide', () => c().save());
}

// What the browser tests and the measuring script read.
window.tarquen = {
  engine: app.engine,
  reviewEngine: () => app.reviewEngineObject || null,
  marks: app.marks,
  fen: () => c0().record() && c0().shownRecord().fen,
  shownPly: () => c0().record() && c0().shownPly(),
  review: () => {
    const c = c0();
    if (c.name !== 'review') return null;
    return {
      state: c.state, done: c.results.length, sides: c.review && c.review.sides,
      marks: c.review && c.review.moves.map((m) => m.mark), best: c.analysis && c.analysis.best,
      evals: c.analysis && c.analysis.evals, pgn: c.review ? c.pgn() : '',
      retry: c.retry && { status: c.retry.status, ply: c.retry.ply },
    };
  },
  moves: () => (c0().record() ? c0().record().moves.map((m) => m.san) : []),
  mode: () => c0().name,
  orientation: () => app.orientation,
  result: () => (c0().game && c0().game.result) || null,
  pgn: () => c0().pgn(),
  lines: () => (c0().lines ? [...c0().lines.values()].map((l) => ({ multipv: l.multipv, depth: l.depth, pv: l.pv })) : []),
  clock: () => (c0().clock ? { running: c0().clock.running, white: c0().clock.remaining('white'), black: c0().clock.remaining('black') } : null),
};
function c0() {
  return app.controller || new NoGame(app, '', { ask: false });
}

async function main() {
  app.marks.pageStart = performance.now();
  fillChoices();
  wire();
  app.controller = new NoGame(app, 'Loading…', { ask: false });
  if (hash.note) showNotice({ text: hash.note, action: 'OK', onAction: () => showNotice(null) });
  const starting = app.engine.start().then(() => {
    // Win, draw and loss chances in the lines, when the engine can give them.
    if (app.engine.log.some((e) => e.dir === '<' && /^option name UCI_ShowWDL /.test(e.line))) app.engine.setOption('UCI_ShowWDL', 'true');
    app.controller.activity();
  }, () => {});
  if (!(await app.ownership.claim())) {
    app.setController(new NoGame(app, 'This game is open in another tab.', { ask: false }));
    offerTakeOver('This game is open in another tab of this browser.');
    await starting;
    return;
  }
  // ?side= starts a game at once, unless one is in progress; either way it
  // leaves the address, so that a reload or a bookmark does not start again.
  const side = address.get('side');
  if (address.has('side')) {
    address.delete('side');
    const rest = address.toString();
    history.replaceState(null, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
  }
  const game = restoreGame();
  if (SIDES.includes(side)) {
    if (!game || game.result) {
      const last = app.settings.lastGame || { level: DEFAULT_LEVEL, tc: DEFAULT_TC };
      if ($('new-game').open) $('new-game').close();
      newGame({ side, level: last.level, tc: last.tc, fen: '' });
    } else {
      showNotice({ text: 'Your game in progress goes on: a new one starts when it is over.', action: 'OK', onAction: () => showNotice(null) });
    }
  }
  await starting;
}

main();
