// SPDX-License-Identifier: GPL-3.0-or-later
// Moves as people type and hear them: a typed move (SAN such as Nf3, exd5,
// O-O, e8=Q, with or without + # ! ?, or UCI such as g1f3, e7e8q) read in a
// position, and a move in words for screen readers.

import { parseSan } from 'chessops/san';
import { legalMoveFromUci, uciOfMove } from './chess.js';

// The UCI text of the legal move a typed text names in pos, or null; in
// Chess960 (chess960 true) castling is king takes rook, typed as O-O, O-O-O
// or in UCI as the king onto its rook.
export function typedMove(pos, text, chess960 = false) {
  const t = String(text).trim().replace(/[!?]+$/, '').replace(/^0-0(-0)?/, (m) => m.replace(/0/g, 'O'));
  if (!t || t.length > 10) return null;
  if (/^[a-h][1-8][a-h][1-8][qrbn]?$/i.test(t)) {
    const move = legalMoveFromUci(pos, t.toLowerCase(), chess960);
    return move ? uciOfMove(pos, move, chess960) : null;
  }
  // As typed; then with the piece letter in capitals (nf3), a lone b being
  // a pawn's file first (bxc4), then a bishop.
  const tries = [t, /^[nrqk]/.test(t) ? t[0].toUpperCase() + t.slice(1) : null, /^b[a-h1-8x]/.test(t) ? 'B' + t.slice(1) : null];
  for (const s of tries) {
    const move = s && parseSan(pos, s);
    if (move) return uciOfMove(pos, move, chess960);
  }
  return null;
}

const PIECE_WORDS = { K: 'king', Q: 'queen', R: 'rook', B: 'bishop', N: 'knight' };

// A SAN move in words, the way lichess's screen-reader mode says it:
// "knight f3", "e takes d5", "rook a takes d1", "castles short, check",
// "e8, promotes to queen, checkmate".
export function spokenMove(san) {
  const ending = san.endsWith('#') ? ', checkmate' : san.endsWith('+') ? ', check' : '';
  const s = san.replace(/[+#!?]+$/, '');
  if (s === 'O-O') return 'castles short' + ending;
  if (s === 'O-O-O') return 'castles long' + ending;
  const m = /^([KQRBN])?([a-h]?[1-8]?)(x?)([a-h][1-8])(?:=([QRBN]))?$/.exec(s);
  if (!m) return san;
  const words = m[1] ? [PIECE_WORDS[m[1]]] : [];
  if (m[2]) words.push(m[2]);
  if (m[3]) words.push('takes');
  words.push(m[4]);
  const promotion = m[5] ? `, promotes to ${PIECE_WORDS[m[5]]}` : '';
  return words.join(' ') + promotion + ending;
}
