// SPDX-License-Identifier: GPL-3.0-or-later
// A simple player for the tests' side of a won ending: mate at once when it
// can; else the safe move (nothing left to capture, no stalemate) that leaves
// the lone king fewest moves.

import { positionFromFen, uciOfMove, makeSquare } from '../src/chess.js';

function legalMoves(pos) {
  const moves = [];
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      const piece = pos.board.get(from);
      const last = to >> 3 === 7 || to >> 3 === 0;
      moves.push(piece.role === 'pawn' && last ? { from, to, promotion: 'queen' } : { from, to });
    }
  }
  return moves;
}

function replies(pos, move) {
  const next = pos.clone();
  next.play(move);
  return { next, moves: legalMoves(next) };
}

export function chooseMove(fen) {
  const { pos } = positionFromFen(fen);
  let best = null;
  let bestScore = Infinity;
  for (const move of legalMoves(pos)) {
    const { next, moves } = replies(pos, move);
    if (next.isCheckmate()) return uciOfMove(pos, move);
    if (moves.length === 0) continue;  // stalemate
    const captures = moves.some((m) => next.board.get(m.to) !== undefined);
    const score = moves.length + (captures ? 100 : 0);
    if (score < bestScore) {
      bestScore = score;
      best = move;
    }
  }
  return best && uciOfMove(pos, best);
}

export { makeSquare };
