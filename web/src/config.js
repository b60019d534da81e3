// SPDX-License-Identifier: GPL-3.0-or-later
// The page's fixed tables: levels, time controls, the engine's table size,
// and the names under which the page keeps its data. Nothing here touches
// the document, storage or the engine.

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

export const DEFAULT_LEVEL = 2;
export const DEFAULT_TC = 4;
export const SIDES = ['white', 'black', 'random'];
export const NO_CLOCK_MOVE_MS = 2000;
export const ANALYSIS_LINES = 3;

export const GAME_KEY = 'tarquen.game';
export const SETTINGS_KEY = 'tarquen.settings';
// A stored game this page cannot read is moved here, never dropped.
export const UNREADABLE_GAME_KEY = 'tarquen.game.unreadable';
// The lock and the channel by which one tab owns the game.
export const GAME_LOCK = 'tarquen.game';
export const TAB_CHANNEL = 'tarquen.tabs';

// The engine's hash table in MB: WebAssembly's memory of the build holds 256
// MB of table at most.
export const HASH_MB = { min: 1, max: 256, fallback: 32 };

export const isLevel = (i) => Number.isInteger(i) && i >= 0 && i < LEVELS.length;
export const isTimeControl = (i) => Number.isInteger(i) && i >= 0 && i < TIME_CONTROLS.length;

// The table size asked for in the address (?hash=N): { mb, note }, note in
// words when the value was not used as given.
export function hashFromAddress(text) {
  if (text === null || text === undefined || text === '') return { mb: HASH_MB.fallback, note: null };
  if (!/^\d{1,9}$/.test(text)) {
    return { mb: HASH_MB.fallback, note: `hash=${text} is not a number of MB: the engine uses ${HASH_MB.fallback} MB` };
  }
  const asked = Number(text);
  const mb = Math.min(HASH_MB.max, Math.max(HASH_MB.min, asked));
  if (mb === asked) return { mb, note: null };
  return { mb, note: `hash=${asked} is outside ${HASH_MB.min} to ${HASH_MB.max} MB: the engine uses ${mb} MB` };
}
