// SPDX-License-Identifier: GPL-3.0-or-later
// What the page keeps in the browser's storage: the game and the settings.
// Text read back is decoded and checked field by field: the decoders give a
// fully valid object or say why not; they never throw. A saved game of an
// older version is migrated; one that cannot be read is kept aside under its
// own key, with a message, never dropped.

import { GameRecord, positionFromFen } from './chess.js';
import { GAME_KEY, SETTINGS_KEY, SIDES, TIME_CONTROLS, UNREADABLE_GAME_KEY, isLevel, isTimeControl } from './config.js';
import { isResult } from './game.js';

export const GAME_VERSION = 2;
const MAX_PLIES = 2000;
const MAX_CLOCK_MS = 24 * 3600 * 1000;
const ISO_TIME = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$/;

function parse(text) {
  if (typeof text !== 'string') return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The rules a stored game is played by: older games, without the field, are
// standard chess.
const VARIANTS = new Map([[undefined, false], ['standard', false], ['chess960', true]]);

function decodeRecord(startFen, moves, chess960) {
  if (!positionFromFen(startFen).pos) return null;
  if (!Array.isArray(moves) || moves.length > MAX_PLIES) return null;
  const record = new GameRecord(startFen, { chess960 });
  for (const uci of moves) if (typeof uci !== 'string' || !record.play(uci)) return null;
  return record;
}

function decodeLevels(levels, plies) {
  if (!Array.isArray(levels) || levels.length === 0 || levels.length > plies + 1) return null;
  let last = -1;
  for (const [i, e] of levels.entries()) {
    if (!isObject(e) || !isLevel(e.level) || !Number.isInteger(e.ply)) return null;
    if ((i === 0 && e.ply !== 0) || e.ply <= last || e.ply > plies) return null;
    last = e.ply;
  }
  return levels.map((e) => ({ ply: e.ply, level: e.level }));
}

function decodeTimes(times, tc) {
  if (!TIME_CONTROLS[tc].base) return times === null || times === undefined ? { times: null } : null;
  if (!isObject(times)) return null;
  const ok = (t) => typeof t === 'number' && t >= 0 && t <= MAX_CLOCK_MS;
  return ok(times.white) && ok(times.black) ? { times: { white: times.white, black: times.black } } : null;
}

// The stored game of version 1: one level for the whole game.
function migrate(saved) {
  if (saved.version === 1 && isObject(saved)) {
    const { level, ...rest } = saved;
    return { ...rest, version: 2, levels: [{ ply: 0, level }] };
  }
  return saved;
}

// The game of stored text: { game } (game null when nothing was stored), or
// { problem } in words.
export function decodeGame(text) {
  if (text === null || text === undefined) return { game: null };
  let saved = parse(text);
  if (!isObject(saved)) return { problem: 'it is not a saved game' };
  if (saved.version !== GAME_VERSION && saved.version !== 1) return { problem: `it was saved by another version of the page (${String(saved.version).slice(0, 20)})` };
  saved = migrate(saved);
  if (!VARIANTS.has(saved.variant)) return { problem: 'it is not a game of standard chess or Chess960' };
  const record = decodeRecord(saved.startFen, saved.moves, VARIANTS.get(saved.variant));
  if (!record) return { problem: 'its moves or start position are not legal' };
  if (saved.human !== 'white' && saved.human !== 'black') return { problem: 'it does not say which side you play' };
  const levels = decodeLevels(saved.levels, record.moves.length);
  if (!levels) return { problem: 'its level is not one of the page\'s levels' };
  if (!isTimeControl(saved.tc)) return { problem: 'its time control is not one of the page\'s' };
  if (saved.result !== null && !isResult(saved.result)) return { problem: 'its result cannot be read' };
  if (typeof saved.date !== 'string' || !ISO_TIME.test(saved.date) || Number.isNaN(Date.parse(saved.date))) return { problem: 'its date cannot be read' };
  const clock = decodeTimes(saved.clock, saved.tc);
  if (!clock) return { problem: 'its clock times cannot be read' };
  return {
    game: {
      record,
      human: saved.human,
      levels,
      tc: saved.tc,
      result: saved.result ? { result: saved.result.result, reason: saved.result.reason } : null,
      date: saved.date,
      times: clock.times,
    },
  };
}

export function encodeGame(game, times) {
  return JSON.stringify({
    version: GAME_VERSION,
    variant: game.record.chess960 ? 'chess960' : 'standard',
    startFen: game.record.startFen,
    moves: game.record.moves.map((m) => m.uci),
    human: game.human,
    levels: game.levels,
    tc: game.tc,
    result: game.result,
    date: game.date,
    clock: times,
  });
}

// The settings of stored text; each field that cannot be read takes its
// default.
export function decodeSettings(text) {
  const saved = parse(text);
  const s = isObject(saved) ? saved : {};
  const last = isObject(s.lastGame) ? s.lastGame : {};
  const settings = {
    showThinking: s.showThinking === true,
    analysisEngine: s.analysisEngine !== false,
    muted: s.muted === true,
    lastGame: null,
  };
  if (SIDES.includes(last.side) && isLevel(last.level) && isTimeControl(last.tc)) {
    settings.lastGame = { side: last.side, level: last.level, tc: last.tc };
  }
  return settings;
}

export const encodeSettings = (settings) => JSON.stringify(settings);

// The browser's storage (localStorage or a stand-in), which may be full or
// forbidden: then the page goes on unsaved.
export class Store {
  constructor(storage) {
    this.storage = storage;
  }

  read(key) {
    try {
      return this.storage.getItem(key);
    } catch {
      return null;
    }
  }

  write(key, text) {
    try {
      if (text === null) this.storage.removeItem(key);
      else this.storage.setItem(key, text);
      return true;
    } catch {
      return false;
    }
  }

  // The saved game: { game } or { game: null, problem } when the stored one
  // could not be read (it is then kept aside under UNREADABLE_GAME_KEY).
  loadGame() {
    const text = this.read(GAME_KEY);
    const decoded = decodeGame(text);
    if (decoded.problem) {
      this.write(UNREADABLE_GAME_KEY, text);
      this.write(GAME_KEY, null);
      return { game: null, problem: decoded.problem };
    }
    return decoded;
  }

  saveGame(game, times) {
    this.write(GAME_KEY, encodeGame(game, times));
  }

  loadSettings() {
    return decodeSettings(this.read(SETTINGS_KEY));
  }

  saveSettings(settings) {
    this.write(SETTINGS_KEY, encodeSettings(settings));
  }
}
