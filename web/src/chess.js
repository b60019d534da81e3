// SPDX-License-Identifier: GPL-3.0-or-later
// The rules side of the page: a game record (start position and moves) over
// chessops, the end of a game, move text in UCI and SAN, and PGN.

import { Chess, castlingSide, normalizeMove } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { makePgn, defaultGame, ChildNode } from 'chessops/pgn';
import { makeSanAndPlay, parseSan } from 'chessops/san';
import { kingCastlesTo, makeSquare, makeUci, parseSquare, parseUci } from 'chessops/util';
import { needsChess960 } from './chess960.js';

export { INITIAL_FEN, makeSquare, parseSquare };

// The position of a FEN, or null pos with the reason in error: { kind:
// 'fen' (the text is not a FEN) or 'setup' (not a legal position), code:
// chessops' code }; format.js says it in words.
export function positionFromFen(fen) {
  if (typeof fen !== 'string') return { pos: null, error: { kind: 'fen', code: 'ERR_FEN' } };
  const setup = parseFen(fen.trim());
  if (setup.isErr) return { pos: null, error: { kind: 'fen', code: setup.error.message } };
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr) return { pos: null, error: { kind: 'setup', code: pos.error.message } };
  return { pos: pos.value, error: null };
}

// The legal move that UCI text names in pos, or undefined. Castling: in
// standard chess the king's two-square step, as engines write it, or king
// takes rook; in Chess960 (chess960 true) king takes rook only, as engines
// write it there (a king's step to g1 is a step).
export function legalMoveFromUci(pos, uci, chess960 = false) {
  const move = parseUci(uci);
  if (!move || !('from' in move)) return undefined;
  if (chess960) return pos.isLegal(move) && pos.dests(move.from).has(move.to) ? move : undefined;
  const normal = normalizeMove(pos, move);
  return pos.isLegal(normal) ? normal : undefined;
}

// UCI text of a legal move of pos, castling as the king's step (in
// Chess960: as king takes rook).
export function uciOfMove(pos, move, chess960 = false) {
  const side = !chess960 && castlingSide(pos, move);
  if (side) return makeSquare(move.from) + makeSquare(kingCastlesTo(pos.turn, side));
  return makeUci(move);
}

// Destinations for chessground (in Chess960 the king castles onto its rook).
export function destsOf(pos, chess960 = false) {
  return chessgroundDests(pos, { chess960 });
}

// The part of a FEN that decides a repetition: placement, side, castling, en passant.
function repetitionKey(pos) {
  return makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');
}

// A game: the start position and the moves played from it. Each move keeps
// its UCI and SAN text. A game of Chess960 (asked for, or from a start whose
// castling rights standard chess has not) writes castling as king takes rook.
export class GameRecord {
  constructor(startFen = INITIAL_FEN, { chess960 = false } = {}) {
    const { pos, error } = positionFromFen(startFen);
    if (!pos) throw new Error(`${error.kind} ${error.code}`);
    this.chess960 = chess960 || needsChess960(pos);
    this.startFen = makeFen(pos.toSetup());
    this.start = pos;
    this.moves = [];
    this.positions = [pos];
  }

  get pos() {
    return this.positions[this.positions.length - 1];
  }

  get fen() {
    return makeFen(this.pos.toSetup());
  }

  // Plays a move given in UCI text; false when it is not legal here.
  play(uci) {
    const pos = this.pos;
    const move = legalMoveFromUci(pos, uci, this.chess960);
    if (!move) return false;
    const next = pos.clone();
    const text = uciOfMove(pos, move, this.chess960);
    const san = makeSanAndPlay(next, move);
    this.moves.push({ uci: text, san });
    this.positions.push(next);
    return true;
  }

  // Takes back the last n plies (as many as there are).
  undo(n = 1) {
    for (let i = 0; i < n && this.moves.length > 0; i++) {
      this.moves.pop();
      this.positions.pop();
    }
  }

  lastMove() {
    const m = this.moves[this.moves.length - 1];
    return m ? [m.uci.slice(0, 2), m.uci.slice(2, 4)] : undefined;
  }

  // "position" command for a UCI engine (with UCI_Chess960 on in Chess960).
  uciPosition() {
    const start = this.startFen === INITIAL_FEN && !this.chess960 ? 'startpos' : 'fen ' + this.startFen;
    return 'position ' + start + (this.moves.length ? ' moves ' + this.moves.map((m) => m.uci).join(' ') : '');
  }

  // How the game stands by the rules: null while it goes on, else
  // { result, reason } (reason in words).
  ending() {
    const pos = this.pos;
    if (pos.isCheckmate()) return { result: pos.turn === 'white' ? '0-1' : '1-0', reason: 'checkmate' };
    if (pos.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
    if (pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
    const key = repetitionKey(pos);
    let seen = 0;
    for (const p of this.positions) if (repetitionKey(p) === key) seen++;
    if (seen >= 3) return { result: '1/2-1/2', reason: 'threefold repetition' };
    if (pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'fifty-move rule' };
    return null;
  }

  // SAN of a line of UCI moves from the current position (or from pos), as
  // far as the moves are legal; with move numbers.
  lineSan(uciMoves, from = this.pos) {
    const pos = from.clone();
    const parts = [];
    for (const [i, uci] of uciMoves.entries()) {
      const move = legalMoveFromUci(pos, uci, this.chess960);
      if (!move) break;
      if (pos.turn === 'white') parts.push(pos.fullmoves + '.');
      else if (i === 0) parts.push(pos.fullmoves + '...');
      parts.push(makeSanAndPlay(pos, move));
    }
    return parts.join(' ');
  }

  // PGN text with the given tags (Result comes from result) and comments
  // (ply -> text: the comment after that many plies).
  pgn(tags, result = '*', comments = new Map()) {
    const game = defaultGame(() => new Map());
    for (const [k, v] of Object.entries(tags)) game.headers.set(k, String(v));
    if (this.chess960) game.headers.set('Variant', 'Chess960');
    if (this.startFen !== INITIAL_FEN || this.chess960) {
      game.headers.set('SetUp', '1');
      game.headers.set('FEN', this.startFen);
    }
    game.headers.set('Result', result);
    let node = game.moves;
    for (const [i, m] of this.moves.entries()) {
      const text = comments.get(i + 1);
      const child = new ChildNode(text ? { san: m.san, comments: [text] } : { san: m.san });
      node.children.push(child);
      node = child;
    }
    return makePgn(game);
  }
}

// A copy of a record with the same start, variant and moves (the first plies
// of them when given).
export function copyRecord(record, plies = record.moves.length) {
  const copy = new GameRecord(record.startFen, { chess960: record.chess960 });
  for (const m of record.moves.slice(0, plies)) copy.play(m.uci);
  return copy;
}

// Replays PGN move text from a start FEN: the record, or null at the first
// move that is not legal.
export function recordFromSan(startFen, sans, { chess960 = false } = {}) {
  const record = new GameRecord(startFen, { chess960 });
  for (const san of sans) {
    const move = parseSan(record.pos, san);
    if (!move || !record.play(uciOfMove(record.pos, move, record.chess960))) return null;
  }
  return record;
}
