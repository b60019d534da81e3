// SPDX-License-Identifier: GPL-3.0-or-later
// A game against the engine as plain data: the record of its moves, the
// player's side, the engine's levels over the game, the time control, the
// result, the date and the clocks' times. Pure: no document, storage or engine.

import { GameRecord, INITIAL_FEN } from './chess.js';
import { TIME_CONTROLS } from './config.js';

export const other = (color) => (color === 'white' ? 'black' : 'white');

// The ways a game ends, and whether each is a win or a draw.
export const REASONS = new Map([
  ['checkmate', 'win'],
  ['resignation', 'win'],
  ['time', 'win'],
  ['stalemate', 'draw'],
  ['insufficient material', 'draw'],
  ['threefold repetition', 'draw'],
  ['fifty-move rule', 'draw'],
  ['time out with insufficient material', 'draw'],
]);

// Whether { result, reason } is a result this page can have written.
export function isResult(value) {
  if (!value || typeof value !== 'object') return false;
  const kind = REASONS.get(value.reason);
  if (kind === 'draw') return value.result === '1/2-1/2';
  return kind === 'win' && (value.result === '1-0' || value.result === '0-1');
}

// A new game: human 'white' or 'black', level and tc indexes, the start FEN
// (empty: the usual start), whether it is Chess960, the date as ISO text.
export function createGame({ human, level, tc, fen, chess960 = false, date }) {
  const base = TIME_CONTROLS[tc].base * 1000;
  return {
    record: new GameRecord(fen || INITIAL_FEN, { chess960 }),
    human,
    levels: [{ ply: 0, level }],
    tc,
    result: null,
    date,
    times: base ? { white: base, black: base } : null,
  };
}

export const currentLevel = (game) => game.levels[game.levels.length - 1].level;

// The levels with each change at a ply no later than plies: the same ply
// keeps its last level, and a change to the level in force is none.
function tidyLevels(levels, plies) {
  const out = [];
  for (const { ply, level } of levels) {
    const at = Math.min(ply, plies);
    const last = out[out.length - 1];
    if (last && last.ply === at) last.level = level;
    else out.push({ ply: at, level });
  }
  return out.filter((e, i) => i === 0 || e.level !== out[i - 1].level);
}

// The engine plays at level from the game's current ply on.
export function setLevel(game, level) {
  game.levels = tidyLevels([...game.levels, { ply: game.record.moves.length, level }], game.record.moves.length);
}

// After a take-back: no level change beyond the moves left.
export function afterUndo(game) {
  game.levels = tidyLevels(game.levels, game.record.moves.length);
}

// The result when color's clock runs out: a loss, unless the other side
// cannot mate.
export function flagResult(color, pos) {
  const winner = other(color);
  if (pos.hasInsufficientMaterial(winner)) return { result: '1/2-1/2', reason: 'time out with insufficient material' };
  return { result: winner === 'white' ? '1-0' : '0-1', reason: 'time' };
}

export function resignResult(human) {
  return { result: human === 'white' ? '0-1' : '1-0', reason: 'resignation' };
}

// How many plies take back removes: the player's last move and the engine's
// reply to it; 0 when there is nothing of the player's to take back.
export function takeBackPlies(game) {
  if (game.result) return 0;
  const record = game.record;
  const plies = record.pos.turn === game.human ? 2 : 1;
  return record.moves.length >= plies ? plies : 0;
}
