// SPDX-License-Identifier: GPL-3.0-or-later
// Text for people: scores, speeds, results, the status line, names of the
// engine at its levels, FEN errors in words, and the PGN tags of a game.
// Pure: every function takes data and returns text, and none throws on a
// game the decoder gave.

import { chess960Number } from './chess960.js';
import { LEVELS, TIME_CONTROLS } from './config.js';
import { currentLevel } from './game.js';

// "Club (1400)"; "Full strength".
export function levelLabel(index) {
  const l = LEVELS[index];
  return l.elo ? `${l.name} (${l.elo})` : l.name;
}

function engineLabel(index, eloWord) {
  const l = LEVELS[index];
  return `Tarquen (${l.name}${l.elo ? `, ${eloWord}${l.elo}` : ''})`;
}

// The name over a side's clock.
export function playerName(game, color) {
  return color === game.human ? 'You' : engineLabel(currentLevel(game), '');
}

// A score from the engine's info (side to move's view) as White's: "+0.35",
// "−1.20", "#3", "#-2".
export function scoreText(info) {
  const sign = info.pos.turn === 'white' ? 1 : -1;
  if (info.score.mate !== undefined) {
    const m = info.score.mate * sign;
    return m > 0 ? `#${m}` : `#-${-m}`;
  }
  const cp = (info.score.cp || 0) * sign;
  return (cp > 0 ? '+' : cp < 0 ? '−' : '') + (Math.abs(cp) / 100).toFixed(2);
}

// Nodes per second as a player reads them: "2.15 M", "38 k" (a low level
// searches few nodes and waits), "640".
export function speedText(nps) {
  if (nps >= 1e6) return `${(nps / 1e6).toFixed(2)} M nodes/s`;
  if (nps >= 1e3) return `${Math.round(nps / 1e3)} k nodes/s`;
  return `${nps} nodes/s`;
}

// Win, draw and loss chances of an info line (UCI_ShowWDL, the side to
// move's per mille) from White's side: "W 45% D 40% L 15%"; '' without.
export function wdlText(info) {
  const w = info.wdl;
  if (!Array.isArray(w) || w.length !== 3 || !w.every((x) => Number.isFinite(x) && x >= 0 && x <= 1000)) return '';
  const [win, draw, loss] = info.pos.turn === 'white' ? w : [w[2], w[1], w[0]];
  const pct = (x) => `${Math.round(x / 10)}%`;
  return `W ${pct(win)} D ${pct(draw)} L ${pct(loss)}`;
}

// An engine line's head ("+0.35 · W 30% D 55% L 15% · depth 12 · 1.20 M
// nodes/s"), its score, its chances ('' without) and its moves.
export function infoLine(info, record) {
  const speed = info.nps ? ` · ${speedText(info.nps)}` : '';
  const wdl = wdlText(info);
  const score = scoreText(info);
  return {
    score,
    wdl,
    head: `${score}${wdl ? ` · ${wdl}` : ''} · depth ${info.depth}${speed}`,
    line: record.lineSan(info.pv, info.pos),
  };
}

export function resultWords({ result, reason }) {
  const winner = result === '1-0' ? 'White' : result === '0-1' ? 'Black' : null;
  const score = result === '1/2-1/2' ? '½–½' : result.replace('-', '–');
  if (!winner) return `Draw by ${reason} (${score})`;
  const how = reason === 'time' ? 'on time' : reason === 'resignation' ? 'by resignation' : 'by ' + reason;
  return `${winner} wins ${how} (${score})`;
}

// The status line during a game.
export function gameStatus(game) {
  if (game.result) return resultWords(game.result);
  const pos = game.record.pos;
  const check = pos.isCheck() ? 'Check! ' : '';
  return check + (pos.turn === game.human ? 'Your move' : 'Tarquen is thinking…');
}

// The rules of a record in words: '' for standard chess, "Chess960, start
// 123", or "Chess960" from a set-up position.
export function variantWords(record) {
  if (!record || !record.chess960) return '';
  const n = chess960Number(record.startFen);
  return n === null ? 'Chess960' : `Chess960, start ${n}`;
}

// The date of an ISO time in the player's own time zone, as "2026.12.16".
export function localDate(iso, separator = '.') {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '????.??.??';
  const two = (n) => String(n).padStart(2, '0');
  return [d.getFullYear(), two(d.getMonth() + 1), two(d.getDate())].join(separator);
}

function levelTag(index) {
  const l = LEVELS[index];
  return l.elo ? `${l.name} (UCI_Elo ${l.elo})` : l.name;
}

// Full move number and side of a ply of the record ("12." or "12...").
function moveNumber(record, ply) {
  const first = record.start.turn === 'white' ? 0 : 1;
  const n = record.start.fullmoves + Math.floor((ply + first) / 2);
  return (ply + first) % 2 === 0 ? `${n}.` : `${n}...`;
}

export function pgnTags(game) {
  const tc = TIME_CONTROLS[game.tc];
  const engineName = engineLabel(currentLevel(game), 'Elo ');
  const levels = game.levels.map((e, i) =>
    i === 0 ? levelTag(e.level) : `${levelTag(e.level)} from ${moveNumber(game.record, e.ply)}`);
  const tags = {
    Event: 'Casual game against Tarquen',
    Site: 'Tarquen in the browser',
    Date: localDate(game.date),
    Round: '-',
    White: game.human === 'white' ? 'Player' : engineName,
    Black: game.human === 'black' ? 'Player' : engineName,
    Level: levels.join(', then '),
    TimeControl: tc.base ? `${tc.base}+${tc.inc}` : '-',
  };
  if (game.result) {
    const r = game.result.reason;
    tags.Termination = r === 'time' || r.startsWith('time out') ? 'time forfeit' : 'normal';
  }
  return tags;
}

// Comments of the PGN: where the engine's level changed (ply -> text, the
// comment following that many plies).
export function pgnComments(game) {
  return new Map(game.levels.slice(1).map((e) => [e.ply, `Tarquen plays at ${levelTag(e.level)} from here`]));
}

export function pgnText(game) {
  return game.record.pgn(pgnTags(game), game.result ? game.result.result : '*', pgnComments(game));
}

// Why a FEN is refused, in words, from chessops' error codes.
const FEN_PROBLEMS = {
  ERR_FEN: 'it is empty or not in the FEN form',
  ERR_BOARD: 'the placement of the pieces (its first field) cannot be read',
  ERR_POCKETS: 'the placement of the pieces (its first field) cannot be read',
  ERR_TURN: 'the side to move (its second field) must be w or b',
  ERR_CASTLING: 'the castling rights (its third field) cannot be read',
  ERR_EP_SQUARE: 'the en passant square (its fourth field) is not a square of the third or sixth rank',
  ERR_HALFMOVES: 'the halfmove clock (its fifth field) is not a number',
  ERR_FULLMOVES: 'the move number (its sixth field) is not a number',
  ERR_REMAINING_CHECKS: 'it has a field this page does not know',
  ERR_EMPTY: 'the board is empty',
  ERR_KINGS: 'each side needs exactly one king',
  ERR_PAWNS_ON_BACKRANK: 'a pawn stands on the first or last rank',
  ERR_OPPOSITE_CHECK: 'the side that is not to move is in check',
  ERR_VARIANT: 'it is not a position of standard chess',
};

// error: { kind: 'fen' | 'setup', code } from positionFromFen.
export function fenProblem(error) {
  const why = FEN_PROBLEMS[error.code] || 'it is not a position of chess';
  return error.kind === 'fen' ? `not a FEN: ${why}` : `not a playable position: ${why}`;
}
