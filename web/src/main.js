// SPDX-License-Identifier: GPL-3.0-or-later
// The page: a game against the engine under a clock, and an analysis board.

import { Chessground } from '@lichess-org/chessground';
import { ChessClock, formatClock } from './clock.js';
import { GameRecord, INITIAL_FEN, destsOf, positionFromFen } from './chess.js';
import { Engine } from './engine.js';

// The strength levels, named for people; null elo: full strength.
export const LEVELS = [
  { name: 'Beginner', elo: 800 },
  { name: 'Casual', elo: 1100 },
  { name: 'Club', elo: 1400 },
  { name: 'Strong club', elo: 1700 },
  { name: 'Full strength', elo: null },
];

// Minutes and seconds of increment; base 0: no clock (the engine then
// thinks NO_CLOCK_MOVE_MS a move).
export const TIME_CONTROLS = [
  { label: '¼ + 0', base: 15, inc: 0 },
  { label: '1 + 0', base: 60, inc: 0 },
  { label: '1 + 1', base: 60, inc: 1 },
  { label: '3 + 2', base: 180, inc: 2 },
  { label: '5 + 3', base: 300, inc: 3 },
  { label: '10 + 5', base: 600, inc: 5 },
  { label: '15 + 10', base: 900, inc: 10 },
  { label: '30 + 20', base: 1800, inc: 20 },
  { label: 'No clock', base: 0, inc: 0 },
];
const DEFAULT_LEVEL = 2;
const DEFAULT_TC = 4;
const NO_CLOCK_MOVE_MS = 2000;
const GAME_KEY = 'tarquen.game';
const SETTINGS_KEY = 'tarquen.settings';
const ANALYSIS_LINES = 3;

const $ = (id) => document.getElementById(id);
const other = (color) => (color === 'white' ? 'black' : 'white');

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------
const settings = loadJson(SETTINGS_KEY) || {};
let game = null;      // { record, human, level, tc, result, date, clock }
let mode = 'play';    // 'play' or 'analysis'
let analysis = null;  // { record, lines: Map(multipv -> info) }
let orientation = 'white';
let searchGeneration = 0;  // a new one for each search the page starts
let thinkingInfo = null;
let promotionPending = null;
const marks = { pageStart: 0 };

const engine = new Engine({
  workerUrl: new URL('engine-worker.js' + engineParams(), import.meta.url),
  onFail: engineFailed,
});

function engineParams() {
  const hash = new URLSearchParams(location.search).get('hash');
  return hash ? '?hash=' + encodeURIComponent(hash) : '';
}

function loadJson(key) {
  try {
    return JSON.parse(localStorage.getItem(key));
  } catch {
    return null;
  }
}

function saveJson(key, value) {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Storage may be full or forbidden: the game goes on unsaved.
  }
}

// ---------------------------------------------------------------------------
// The board
// ---------------------------------------------------------------------------
const cg = Chessground($('board'), {
  fen: INITIAL_FEN,
  coordinates: true,
  movable: { free: false, showDests: true, events: { after: onBoardMove } },
  premovable: { enabled: true, showDests: true, castle: true },
  draggable: { enabled: true, showGhost: true },
  highlight: { lastMove: true, check: true },
  animation: { enabled: true, duration: 180 },
});

function currentRecord() {
  return mode === 'analysis' ? analysis.record : game && game.record;
}

// Who may move pieces now: the player's side in a game (premoves while the
// engine thinks), both sides in analysis, nobody when the game is over.
function movableColor() {
  if (mode === 'analysis') return 'both';
  if (!game || game.result) return undefined;
  return game.human;
}

function syncBoard() {
  const record = currentRecord();
  if (!record) return;
  const pos = record.pos;
  const ended = mode === 'play' && game.result;
  cg.set({
    fen: record.fen,
    orientation,
    turnColor: pos.turn,
    lastMove: record.lastMove(),
    check: pos.isCheck() ? pos.turn : false,
    movable: {
      color: movableColor(),
      dests: ended ? new Map() : destsOf(pos),
    },
  });
}

// A piece moved on the board by the player (or a premove played).
async function onBoardMove(orig, dest, meta) {
  const record = currentRecord();
  const piece = cg.state.pieces.get(dest);
  let uci = orig + dest;
  if (piece && piece.role === 'pawn' && (dest[1] === '8' || dest[1] === '1')) {
    // A premoved promotion becomes a queen; otherwise the player chooses.
    const role = meta && meta.premove ? 'q' : await choosePromotion(dest, piece.color);
    if (!role) {
      syncBoard();
      return;
    }
    uci += role;
  }
  if (currentRecord() !== record || !record.play(uci)) {
    syncBoard();
    return;
  }
  if (mode === 'analysis') {
    analysisChanged();
  } else {
    movePlayed(game.human);
  }
}

function choosePromotion(dest, color) {
  const box = $('promotion');
  const choices = box.querySelector('.choices');
  choices.textContent = '';
  return new Promise((resolve) => {
    promotionPending = resolve;
    for (const [role, letter] of [['queen', 'q'], ['knight', 'n'], ['rook', 'r'], ['bishop', 'b']]) {
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.role = role;
      b.title = role;
      b.setAttribute('aria-label', role);
      const p = document.createElement('piece');
      p.className = `${role} ${color}`;
      b.append(p);
      b.onclick = () => finishPromotion(letter);
      choices.append(b);
    }
    const cancel = document.createElement('button');
    cancel.type = 'button';
    cancel.className = 'cancel';
    cancel.textContent = '✕';
    cancel.setAttribute('aria-label', 'cancel');
    cancel.onclick = () => finishPromotion(null);
    choices.append(cancel);
    box.hidden = false;
  });
}

function finishPromotion(letter) {
  $('promotion').hidden = true;
  const resolve = promotionPending;
  promotionPending = null;
  if (resolve) resolve(letter);
}

// ---------------------------------------------------------------------------
// Playing a game
// ---------------------------------------------------------------------------
function levelOf(index) {
  return LEVELS[index] || LEVELS[DEFAULT_LEVEL];
}

function tcOf(index) {
  return TIME_CONTROLS[index] || TIME_CONTROLS[DEFAULT_TC];
}

function sendLevel(index) {
  const level = levelOf(index);
  if (level.elo) {
    engine.setOption('UCI_LimitStrength', 'true');
    engine.setOption('UCI_Elo', level.elo);
  } else {
    engine.setOption('UCI_LimitStrength', 'false');
  }
}

function makeClock(tcIndex, times) {
  const tc = tcOf(tcIndex);
  if (!tc.base) return null;
  const clock = new ChessClock(tc.base * 1000, tc.inc * 1000);
  if (times) clock.left = { white: times.white, black: times.black };
  return clock;
}

function newGame({ side, level, tc, fen }) {
  const record = new GameRecord(fen || INITIAL_FEN);
  const human = side === 'random' ? (Math.random() < 0.5 ? 'white' : 'black') : side;
  stopSearch();
  finishPromotion(null);
  cg.cancelPremove();
  game = { record, human, level, tc, result: null, date: new Date().toISOString(), clock: makeClock(tc, null) };
  mode = 'play';
  orientation = human;
  thinkingInfo = null;
  sendLevel(level);
  engine.send('ucinewgame');
  showMode();
  startTurn();
}

function stopSearch() {
  searchGeneration++;
  engine.cancel();
}

// The side to move's clock runs; the engine thinks when it is its turn.
function startTurn() {
  const pos = game.record.pos;
  const ending = game.record.ending();
  if (ending) {
    endGame(ending.result, ending.reason);
    return;
  }
  if (game.clock) game.clock.start(pos.turn);
  render();
  save();
  if (pos.turn !== game.human) engineMove();
}

function goCommand() {
  if (!game.clock) return `go movetime ${NO_CLOCK_MOVE_MS}`;
  const c = game.clock;
  const w = Math.round(c.remaining('white'));
  const b = Math.round(c.remaining('black'));
  return `go wtime ${w} btime ${b} winc ${c.inc} binc ${c.inc}`;
}

async function engineMove() {
  if (engine.failed) return;
  const generation = ++searchGeneration;
  const record = game.record;
  const pos = record.pos.clone();
  thinkingInfo = null;
  let move;
  try {
    move = await engine.go(record.uciPosition(), goCommand(), (info) => {
      if (generation !== searchGeneration) return;
      if (info.string && info.string.startsWith('book move')) {
        thinkingInfo = { book: true };
        renderThinking();
      }
      if (info.bound || !info.pv) return;
      thinkingInfo = { ...info, pos };
      renderThinking();
    });
  } catch {
    return;  // the engine died: engineFailed says so
  }
  if (move === null || generation !== searchGeneration || mode !== 'play' || game.record !== record || game.result) return;
  if (!record.play(move)) {
    engineFailed(`the engine sent a move that is not legal here (${move})`);
    return;
  }
  if (!marks.firstEngineMove) marks.firstEngineMove = performance.now();
  movePlayed(other(game.human));
  if (!game.result) cg.playPremove();
}

function movePlayed(mover) {
  if (game.clock) {
    if (game.clock.flagged(mover)) {
      flag(mover);
      return;
    }
    game.clock.switchAfterMove(mover, other(mover));
  }
  startTurn();
}

function playerName(color) {
  if (color === game.human) return 'You';
  const level = levelOf(game.level);
  return `Tarquen (${level.name}${level.elo ? ', ' + level.elo : ''})`;
}

function resultWords(result, reason) {
  const winner = result === '1-0' ? 'White' : result === '0-1' ? 'Black' : null;
  const score = result === '1/2-1/2' ? '½–½' : result.replace('-', '–');
  if (!winner) return `Draw by ${reason} (${score})`;
  const how = reason === 'time' ? 'on time' : reason === 'resignation' ? 'by resignation' : 'by ' + reason;
  return `${winner} wins ${how} (${score})`;
}

function endGame(result, reason) {
  game.result = { result, reason };
  cg.cancelPremove();
  if (game.clock) game.clock.pause();
  stopSearch();
  render();
  save();
}

// A side's clock ran out: it loses, unless the other side cannot mate.
function flag(color) {
  const winner = other(color);
  const draw = game.record.pos.hasInsufficientMaterial(winner);
  if (game.clock) game.clock.left[color] = 0;
  endGame(draw ? '1/2-1/2' : winner === 'white' ? '1-0' : '0-1', draw ? 'time out with insufficient material' : 'time');
}

function resign() {
  if (!game || game.result || mode !== 'play') return;
  endGame(game.human === 'white' ? '0-1' : '1-0', 'resignation');
}

// Takes back the player's last move (and the engine's reply to it).
function takeBack() {
  if (!game || game.result || mode !== 'play') return;
  const record = game.record;
  const plies = record.pos.turn === game.human ? 2 : 1;
  if (record.moves.length < plies) return;
  stopSearch();
  cg.cancelPremove();
  record.undo(plies);
  startTurn();
}

function tick() {
  if (mode === 'play' && game && !game.result && game.clock && game.clock.running) {
    const side = game.clock.running;
    if (game.clock.flagged(side)) flag(side);
  }
  renderClocks();
}

// ---------------------------------------------------------------------------
// Analysis
// ---------------------------------------------------------------------------
function enterAnalysis(fen) {
  if (game && game.clock) game.clock.pause();
  stopSearch();
  finishPromotion(null);
  const from = fen || (game ? game.record.fen : INITIAL_FEN);
  analysis = { record: new GameRecord(from), lines: new Map() };
  mode = 'analysis';
  engine.setOption('MultiPV', ANALYSIS_LINES);
  $('fen-input').value = analysis.record.fen;
  showMode();
  analysisChanged();
}

function leaveAnalysis() {
  stopSearch();
  engine.setOption('MultiPV', 1);
  mode = 'play';
  analysis = null;
  showMode();
  if (!game) {
    openNewGame();
    return;
  }
  orientation = game.human;
  if (game.result) {
    render();
  } else {
    startTurn();
  }
}

function analysisChanged() {
  stopSearch();
  analysis.lines = new Map();
  $('fen-input').value = analysis.record.fen;
  render();
  if (analysis.record.ending() || engine.failed) return;
  const generation = searchGeneration;
  const record = analysis.record;
  const pos = record.pos.clone();
  engine.go(record.uciPosition(), 'go infinite', (info) => {
    if (generation !== searchGeneration || info.bound || !info.pv) return;
    analysis.lines.set(info.multipv || 1, { ...info, pos });
    renderLines();
  }).catch(() => {});
}

function loadFen() {
  const fen = $('fen-input').value;
  const { pos, error } = positionFromFen(fen);
  $('fen-error').hidden = !!pos;
  $('fen-error').textContent = error || '';
  if (!pos) return;
  analysis.record = new GameRecord(fen);
  analysisChanged();
}

// ---------------------------------------------------------------------------
// Showing the state
// ---------------------------------------------------------------------------
function scoreText(info) {
  const pos = info.pos;
  const sign = pos.turn === 'white' ? 1 : -1;
  if (info.score.mate !== undefined) {
    const m = info.score.mate * sign;
    return m > 0 ? `#${m}` : `#-${-m}`;
  }
  const cp = (info.score.cp || 0) * sign;
  return (cp > 0 ? '+' : cp < 0 ? '−' : '') + (Math.abs(cp) / 100).toFixed(2);
}

// Nodes per second as a player reads them: "2.15 M", "38 k" (a low level
// searches few nodes and waits), "640".
function speedText(nps) {
  if (nps >= 1e6) return `${(nps / 1e6).toFixed(2)} M nodes/s`;
  if (nps >= 1e3) return `${Math.round(nps / 1e3)} k nodes/s`;
  return `${nps} nodes/s`;
}

function infoLine(info, record) {
  const speed = info.nps ? ` · ${speedText(info.nps)}` : '';
  return {
    head: `${scoreText(info)} · depth ${info.depth}${speed}`,
    line: record.lineSan(info.pv, info.pos),
  };
}

function renderThinking() {
  const box = $('thinking');
  const show = mode === 'play' && !!settings.showThinking;
  box.hidden = !show;
  if (!show) return;
  // The last search's lines stay until the next one starts.
  if (!thinkingInfo || !game) {
    box.textContent = 'The engine\'s thinking appears here when it is its turn.';
    return;
  }
  if (thinkingInfo.book) {
    box.textContent = 'A move from the opening book.';
    return;
  }
  const { head, line } = infoLine(thinkingInfo, game.record);
  box.innerHTML = '';
  const h = document.createElement('div');
  h.className = 'head';
  h.textContent = head;
  const l = document.createElement('div');
  l.className = 'pv';
  l.textContent = line;
  box.append(h, l);
}

function renderLines() {
  const box = $('lines');
  box.textContent = '';
  if (!analysis) return;
  const ending = analysis.record.ending();
  if (ending) {
    box.textContent = resultWords(ending.result, ending.reason);
    return;
  }
  const keys = [...analysis.lines.keys()].sort((a, b) => a - b);
  if (keys.length === 0) {
    box.textContent = 'The engine is thinking…';
    return;
  }
  for (const k of keys) {
    const { head, line } = infoLine(analysis.lines.get(k), analysis.record);
    const row = document.createElement('div');
    row.className = 'line';
    row.dataset.multipv = k;
    const h = document.createElement('span');
    h.className = 'head';
    h.textContent = head.split(' · ')[0];
    const p = document.createElement('span');
    p.className = 'pv';
    p.textContent = line;
    row.append(h, p);
    box.append(row);
  }
  const first = analysis.lines.get(keys[0]);
  const depth = document.createElement('div');
  depth.className = 'depth';
  depth.textContent = `depth ${first.depth}` + (first.nps ? ` · ${speedText(first.nps)}` : '');
  box.append(depth);
}

function renderMoves(list, record) {
  list.textContent = '';
  const first = record.start.turn === 'black';
  let number = record.start.fullmoves;
  let li = null;
  record.moves.forEach((m, i) => {
    const white = first ? i % 2 === 1 : i % 2 === 0;
    if (white || i === 0) {
      li = document.createElement('li');
      const n = document.createElement('span');
      n.className = 'num';
      n.textContent = number + (white ? '.' : '…');
      li.append(n);
      if (!white) {
        const gap = document.createElement('span');
        gap.className = 'san';
        li.append(gap);
      }
      list.append(li);
    }
    const s = document.createElement('span');
    s.className = 'san';
    s.textContent = m.san;
    li.append(s);
    if (!white) number++;
  });
  list.scrollTop = list.scrollHeight;
}

function renderClocks() {
  const bottom = orientation;
  const top = other(bottom);
  for (const [id, color] of [['player-top', top], ['player-bottom', bottom]]) {
    const el = $(id);
    const clockEl = el.querySelector('.clock');
    el.dataset.color = color;
    if (mode !== 'play' || !game) {
      el.querySelector('.name').textContent = mode === 'analysis' ? (color === 'white' ? 'White' : 'Black') : '';
      clockEl.textContent = '';
      el.classList.remove('running', 'low');
      continue;
    }
    el.querySelector('.name').textContent = playerName(color);
    if (!game.clock) {
      clockEl.textContent = '';
      el.classList.toggle('running', !game.result && game.record.pos.turn === color);
      continue;
    }
    const ms = game.clock.remaining(color);
    clockEl.textContent = formatClock(ms);
    el.classList.toggle('running', game.clock.running === color);
    el.classList.toggle('low', ms < 10000);
  }
}

function statusText() {
  if (mode === 'analysis') return 'Analysis board';
  if (!game) return 'Choose a side, a level and a time control to start.';
  if (game.result) return resultWords(game.result.result, game.result.reason);
  const pos = game.record.pos;
  const check = pos.isCheck() ? 'Check! ' : '';
  return check + (pos.turn === game.human ? 'Your move' : 'Tarquen is thinking…');
}

function pgnTags() {
  const level = levelOf(game.level);
  const tc = tcOf(game.tc);
  const engineName = `Tarquen (${level.name}${level.elo ? ', Elo ' + level.elo : ''})`;
  const date = game.date.slice(0, 10).replace(/-/g, '.');
  const tags = {
    Event: 'Casual game against Tarquen',
    Site: 'Tarquen in the browser',
    Date: date,
    Round: '-',
    White: game.human === 'white' ? 'Player' : engineName,
    Black: game.human === 'black' ? 'Player' : engineName,
    Level: level.elo ? `${level.name} (UCI_Elo ${level.elo})` : level.name,
    TimeControl: tc.base ? `${tc.base}+${tc.inc}` : '-',
  };
  if (game.result) {
    const r = game.result.reason;
    tags.Termination = r === 'time' || r.startsWith('time out') ? 'time forfeit' : r === 'resignation' ? 'normal' : 'normal';
  }
  return tags;
}

function pgnText() {
  if (!game) return '';
  return game.record.pgn(pgnTags(), game.result ? game.result.result : '*');
}

function renderLog() {
  const box = $('debug');
  if (!box.open) return;
  $('uci-log').textContent = engine.log.slice(-200).map((e) => `${e.dir} ${e.line}`).join('\n');
}

function render() {
  syncBoard();
  $('status').textContent = statusText();
  $('status').classList.toggle('over', !!(mode === 'play' && game && game.result));
  if (mode === 'play') {
    if (game) renderMoves($('moves'), game.record);
    $('pgn').value = pgnText();
    $('takeback').disabled = !game || !!game.result;
    $('resign').disabled = !game || !!game.result;
    $('level').value = game ? String(game.level) : String(DEFAULT_LEVEL);
    renderThinking();
  } else {
    renderMoves($('analysis-moves'), analysis.record);
    renderLines();
  }
  renderClocks();
  renderLog();
}

function showMode() {
  $('play-panel').hidden = mode !== 'play';
  $('analysis-panel').hidden = mode !== 'analysis';
  $('analysis-back').textContent = game ? 'Back to the game' : 'New game';
  document.body.dataset.mode = mode;
}

function save() {
  if (!game) return;
  saveJson(GAME_KEY, {
    version: 1,
    startFen: game.record.startFen,
    moves: game.record.moves.map((m) => m.uci),
    human: game.human,
    level: game.level,
    tc: game.tc,
    result: game.result,
    date: game.date,
    clock: game.clock ? game.clock.toJSON() : null,
  });
}

function restore() {
  const saved = loadJson(GAME_KEY);
  if (!saved || saved.version !== 1) return false;
  try {
    const record = new GameRecord(saved.startFen);
    for (const uci of saved.moves) if (!record.play(uci)) return false;
    const human = saved.human === 'black' ? 'black' : 'white';
    game = {
      record, human, level: saved.level, tc: saved.tc, result: saved.result, date: saved.date,
      clock: makeClock(saved.tc, saved.clock),
    };
  } catch {
    return false;
  }
  orientation = game.human;
  sendLevel(game.level);
  showMode();
  if (game.result) render();
  else startTurn();
  return true;
}

// ---------------------------------------------------------------------------
// The engine failing
// ---------------------------------------------------------------------------
function engineFailed(reason) {
  searchGeneration++;
  if (!engine.failed) engine.fail(reason);
  $('engine-error-text').textContent = `The engine stopped working (${reason}). ` +
    'Your game is kept: restart the engine to go on from this position.';
  $('engine-error').hidden = false;
  render();
}

async function restartEngine() {
  $('engine-error').hidden = true;
  try {
    await engine.start();
  } catch {
    return;  // engineFailed shows the message again
  }
  if (mode === 'analysis') analysisChanged();
  else if (game && !game.result) startTurn();
}

// ---------------------------------------------------------------------------
// The new-game dialog and the controls
// ---------------------------------------------------------------------------
function fillChoices() {
  const levelSelect = $('level');
  const grid = $('level-choices');
  LEVELS.forEach((l, i) => {
    const text = l.elo ? `${l.name} (${l.elo})` : l.name;
    levelSelect.append(new Option(text, String(i)));
    const label = document.createElement('label');
    const input = document.createElement('input');
    input.type = 'radio';
    input.name = 'level';
    input.value = String(i);
    label.append(input, ' ' + text);
    grid.append(label);
  });
  TIME_CONTROLS.forEach((t, i) => $('time-control').append(new Option(t.label, String(i))));
}

function openNewGame() {
  const form = $('new-game-form');
  const last = settings.lastGame || {};
  form.elements.side.value = last.side || 'white';
  form.elements.level.value = String(last.level ?? DEFAULT_LEVEL);
  $('time-control').value = String(last.tc ?? DEFAULT_TC);
  $('start-fen').value = '';
  $('new-game-error').hidden = true;
  $('new-game').showModal();
}

function startFromDialog(event) {
  const form = $('new-game-form');
  if (event.submitter && event.submitter.value === 'cancel') return;
  const fen = $('start-fen').value.trim();
  if (fen) {
    const { pos, error } = positionFromFen(fen);
    if (!pos) {
      event.preventDefault();
      $('new-game-error').textContent = `That position cannot be played: ${error}`;
      $('new-game-error').hidden = false;
      return;
    }
  }
  const choice = {
    side: form.elements.side.value || 'white',
    level: Number(form.elements.level.value || DEFAULT_LEVEL),
    tc: Number($('time-control').value),
  };
  settings.lastGame = choice;
  saveJson(SETTINGS_KEY, settings);
  newGame({ ...choice, fen });
}

function download(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

async function copyPgn() {
  const text = pgnText();
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    $('pgn').select();
    document.execCommand('copy');
  }
  $('copy-pgn').textContent = 'Copied';
  setTimeout(() => { $('copy-pgn').textContent = 'Copy'; }, 1500);
}

function wire() {
  $('new-game-button').onclick = openNewGame;
  $('new-game-form').addEventListener('submit', startFromDialog);
  $('analysis-button').onclick = () => (mode === 'analysis' ? analysisChanged() : enterAnalysis());
  $('analysis-back').onclick = leaveAnalysis;
  $('analysis-undo').onclick = () => {
    analysis.record.undo(1);
    analysisChanged();
  };
  $('analysis-start').onclick = () => {
    analysis.record = new GameRecord(INITIAL_FEN);
    analysisChanged();
  };
  $('analysis-flip').onclick = $('flip').onclick = () => {
    orientation = other(orientation);
    render();
  };
  $('fen-load').onclick = loadFen;
  $('takeback').onclick = takeBack;
  $('resign').onclick = resign;
  $('restart-engine').onclick = restartEngine;
  $('level').onchange = () => {
    if (!game) return;
    game.level = Number($('level').value);
    sendLevel(game.level);
    save();
    render();
  };
  $('show-thinking').checked = !!settings.showThinking;
  $('show-thinking').onchange = () => {
    settings.showThinking = $('show-thinking').checked;
    saveJson(SETTINGS_KEY, settings);
    renderThinking();
  };
  $('copy-pgn').onclick = copyPgn;
  $('download-pgn').onclick = () => {
    const date = game ? game.date.slice(0, 10) : 'game';
    download(`tarquen-${date}.pgn`, pgnText());
  };
  $('debug').addEventListener('toggle', renderLog);
  setInterval(() => {
    tick();
    renderLog();
  }, 100);
  setInterval(save, 1000);
  window.addEventListener('pagehide', save);
}

// What the browser tests and the measuring script read.
window.tarquen = {
  engine,
  marks,
  fen: () => currentRecord() && currentRecord().fen,
  moves: () => (currentRecord() ? currentRecord().moves.map((m) => m.san) : []),
  mode: () => mode,
  orientation: () => orientation,
  result: () => (game && game.result) || null,
  pgn: pgnText,
  lines: () => (analysis ? [...analysis.lines.values()].map((l) => ({ multipv: l.multipv, depth: l.depth, pv: l.pv })) : []),
};

async function main() {
  marks.pageStart = performance.now();
  fillChoices();
  wire();
  const starting = engine.start().catch(() => {});
  const side = new URLSearchParams(location.search).get('side');
  if (['white', 'black', 'random'].includes(side)) {
    const last = settings.lastGame || {};
    newGame({ side, level: last.level ?? DEFAULT_LEVEL, tc: last.tc ?? DEFAULT_TC, fen: '' });
  } else if (!restore()) {
    render();
    openNewGame();
  }
  await starting;
}

main();
