// SPDX-License-Identifier: GPL-3.0-or-later
// Chess960 (Fischer Random): the 960 start arrays by their standard numbers
// (518 is the usual array), the number typed in by a player, and the
// positions whose castling only Chess960's rules describe. Pure.

// The knights' squares among the five left after the bishops and the queen.
const KNIGHTS = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];

export const CHESS960_STARTS = 960;

export const isChess960Number = (n) => Number.isInteger(n) && n >= 0 && n < CHESS960_STARTS;

// The white pieces of start n from the a-file to the h-file, as letters
// ('RNBQKBNR' for 518): the light-squared bishop by n mod 4, the
// dark-squared one by the next base-4 digit, the queen on one of the six
// empty squares, the knights by the ten ways of placing two on five squares,
// then rook, king, rook on the three squares left.
export function chess960BackRank(n) {
  const rank = Array(8).fill('');
  const empty = () => rank.flatMap((piece, file) => (piece ? [] : [file]));
  rank[2 * (n % 4) + 1] = 'B';
  n = Math.floor(n / 4);
  rank[2 * (n % 4)] = 'B';
  n = Math.floor(n / 4);
  rank[empty()[n % 6]] = 'Q';
  n = Math.floor(n / 6);
  const five = empty();
  for (const i of KNIGHTS[n]) rank[five[i]] = 'N';
  empty().forEach((file, i) => { rank[file] = 'RKR'[i]; });
  return rank.join('');
}

// The FEN of start n, castling rights in X-FEN as lichess writes them.
export function chess960Fen(n) {
  const back = chess960BackRank(n);
  return `${back.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${back} w KQkq - 0 1`;
}

let numbers = null;  // start FEN -> its number, made when first asked

// The number of a start FEN (as chessops writes it back), or null when the
// FEN is not one of the 960 starts.
export function chess960Number(fen) {
  if (!numbers) numbers = new Map(Array.from({ length: CHESS960_STARTS }, (_, n) => [chess960Fen(n), n]));
  const n = numbers.get(fen);
  return n === undefined ? null : n;
}

// The start of the number a player typed in, a random one when the text is
// empty: { n, fen }, or { problem } in words.
export function chess960Start(text, random = Math.random) {
  const t = String(text).trim();
  const n = t === '' ? Math.floor(random() * CHESS960_STARTS) : /^\d{1,3}$/.test(t) ? Number(t) : -1;
  if (!isChess960Number(n)) return { problem: 'a Chess960 start is a number from 0 to 959' };
  return { n, fen: chess960Fen(n) };
}

// Whether pos has a castling right that standard chess has not: a king off
// the e-file or a rook off the corners. Such a position is played by
// Chess960's rules (and UCI_Chess960) or its castling would be misread.
export function needsChess960(pos) {
  const rights = [...pos.castles.castlingRights];
  const corners = [0, 7, 56, 63];
  return rights.some((sq) => !corners.includes(sq) || pos.board.kingOf(sq < 8 ? 'white' : 'black') !== (sq < 8 ? 4 : 60));
}
