// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the page's parts put together (the engine, the board, storage,
// the tab that owns the game, the controller of the moment) and the controls
// wired to them. What the page decides lives in the other modules; see
// web/README.md for which module may touch what.

import { AnalysisController } from './analysis.js';
import { Board } from './board.js';
import { positionFromFen } from './chess.js';
import { chess960Start } from './chess960.js';
import { DEFAULT_LEVEL, DEFAULT_TC, LEVELS, SIDES, TIME_CONTROLS, UNREADABLE_GAME_KEY, hashFromAddress } from './config.js';
import { NoGame } from './controller.js';
import { Engine } from './engine.js';
import { fenProblem, levelLabel } from './format.js';
import { createGame } from './game.js';
import { PlayController } from './play.js';
import { Store } from './storage.js';
import { GameOwnership } from './tabs.js';
import { $, download, renderLog, renderVariant, showNotice } from './view.js';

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
    this.board.show(c.record(), this.orientation, c.movable());
    $('play-panel').hidden = c.panel !== 'play-panel';
    $('analysis-panel').hidden = c.panel !== 'analysis-panel';
    document.body.dataset.mode = c.name;
    $('analysis-button').disabled = !c.allowsAnalysis();
    $('new-game-button').disabled = !this.ownership.owned;
    renderVariant(c.record());
    c.render();
    renderLog(this.engine);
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

async function copyPgn() {
  const text = app.controller.pgn();
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    $('pgn').select();
    document.execCommand('copy');
  }
  $('copy-pgn').textContent = 'Copied';
  setTimeout(() => { $('copy-pgn').textContent = 'Copy'; }, 1500);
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
    if (c().allowsAnalysis()) app.setController(new AnalysisController(app, c().analysisRecord(), c()));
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
  $('copy-pgn').onclick = copyPgn;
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
  marks: app.marks,
  fen: () => c0().record() && c0().record().fen,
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
  const starting = app.engine.start().then(() => app.controller.activity(), () => {});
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
