// SPDX-License-Identifier: GPL-3.0-or-later
// Writing to the document: the move list, the engine's lines, the players'
// names and clocks, the status line, notices. Every text goes in as text
// (textContent, Option, dataset): nothing here builds HTML. The controllers
// call these with their data; the view keeps no state of its own.

import { formatClock } from './clock.js';
import { infoLine, resultWords, speedText, variantWords } from './format.js';
import { SYMBOL } from './review.js';

export const $ = (id) => document.getElementById(id);

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// The moves of record, numbered, two to a row; the move that led to ply
// (the position shown) highlighted; onPick(ply) when a move is clicked;
// marks: the review's moves ({ mark }), for their symbols.
export function renderMoves(list, record, ply = record.moves.length, onPick = null, marks = null) {
  list.textContent = '';
  const first = record.start.turn === 'black';
  let number = record.start.fullmoves;
  let li = null;
  let current = null;
  record.moves.forEach((m, i) => {
    const white = first ? i % 2 === 1 : i % 2 === 0;
    if (white || i === 0) {
      li = el('li');
      li.append(el('span', 'num', number + (white ? '.' : '…')));
      if (!white) li.append(el('span', 'san'));
      list.append(li);
    }
    const mark = marks && marks[i] && marks[i].mark;
    const san = el('span', 'san' + (mark ? ' ' + mark : ''), m.san + (mark ? SYMBOL[mark] : ''));
    san.dataset.ply = String(i + 1);
    if (i + 1 === ply) {
      san.classList.add('current');
      san.setAttribute('aria-current', 'step');
      current = san;
    }
    li.append(san);
    if (!white) number++;
  });
  list.onclick = onPick ? (e) => {
    const target = e.target.closest('[data-ply]');
    if (target) onPick(Number(target.dataset.ply));
  } : null;
  if (ply === record.moves.length) list.scrollTop = list.scrollHeight;
  else if (current) current.scrollIntoView({ block: 'nearest' });
}

// The engine's lines on the analysis board: lines is a Map multipv -> info.
export function renderLines(box, record, lines, off) {
  box.textContent = '';
  const ending = record.ending();
  if (ending) {
    box.textContent = resultWords(ending);
    return;
  }
  if (off) {
    box.textContent = off;
    return;
  }
  const keys = [...lines.keys()].sort((a, b) => a - b);
  if (keys.length === 0) {
    box.textContent = 'The engine is thinking…';
    return;
  }
  for (const k of keys) {
    const { score, wdl, line } = infoLine(lines.get(k), record);
    const row = el('div', 'line');
    row.dataset.multipv = k;
    row.append(el('span', 'head', score), el('span', 'pv', line));
    if (wdl) row.append(el('span', 'wdl', wdl));
    box.append(row);
  }
  const first = lines.get(keys[0]);
  box.append(el('div', 'depth', `depth ${first.depth}` + (first.nps ? ` · ${speedText(first.nps)}` : '')));
}

// The engine's thinking during a game: null info before its first line,
// { book: true } for a book move.
export function renderThinking(box, show, info, record) {
  box.hidden = !show;
  if (!show) return;
  if (!info) {
    box.textContent = 'The engine\'s thinking appears here when it is its turn.';
    return;
  }
  if (info.book) {
    box.textContent = 'A move from the opening book.';
    return;
  }
  const { head, line } = infoLine(info, record);
  box.textContent = '';
  box.append(el('div', 'head', head), el('div', 'pv', line));
}

// The two player rows: each { color, name, ms (null: no clock), running }.
export function renderPlayers(top, bottom) {
  for (const [id, p] of [['player-top', top], ['player-bottom', bottom]]) {
    const row = $(id);
    row.dataset.color = p.color;
    row.querySelector('.name').textContent = p.name;
    row.querySelector('.clock').textContent = p.ms === null ? '' : formatClock(p.ms);
    row.classList.toggle('running', p.running);
    row.classList.toggle('low', p.ms !== null && p.ms < 10000);
  }
}

export function setStatus(text, over = false) {
  $('status').textContent = text;
  $('status').classList.toggle('over', over);
}

// Which rules the board's game is played by, shown for Chess960 only.
export function renderVariant(record) {
  const text = variantWords(record);
  $('variant').textContent = text;
  $('variant').hidden = !text;
}

// A message above the panel, with an optional button: { text, action,
// onAction }; null hides it.
export function showNotice(notice) {
  const box = $('notice');
  box.hidden = !notice;
  if (!notice) return;
  $('notice-text').textContent = notice.text;
  const button = $('notice-action');
  button.hidden = !notice.action;
  button.textContent = notice.action || '';
  button.onclick = notice.onAction || null;
}

export function renderLog(engine) {
  if (!$('debug').open) return;
  $('uci-log').textContent = engine.log.slice(-200).map((e) => `${e.dir} ${e.line}`).join('\n');
}

export function download(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The evaluation bar beside the board: White's share (0..100) from the
// bottom when White is at the bottom; null hides it.
export function renderEvalBar(whiteShare, orientation) {
  const bar = $('eval-bar');
  bar.hidden = whiteShare === null;
  if (whiteShare === null) return;
  const share = Math.max(0, Math.min(100, whiteShare));
  bar.classList.toggle('flipped', orientation === 'black');
  bar.querySelector('.white-share').style.height = `${share.toFixed(1)}%`;
  bar.title = `White's winning chances ${Math.round(share)}%`;
}

// Says text to screen readers (a live region no one sees).
export function announce(text) {
  const box = $('announce');
  box.textContent = '';
  // A new node each time: the same words twice are said twice.
  box.append(el('span', null, text));
}
