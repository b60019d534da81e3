// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping through a game: the ply (position index, 0 the start) a key
// leads to, as on lichess: ← → one ply, ↑ Home the start, ↓ End the last
// position.

// The ply after key from ply in a game of last plies, or null when the key
// does not step (or steps nowhere).
export function plyAfterKey(key, ply, last) {
  const to = { ArrowLeft: ply - 1, ArrowRight: ply + 1, ArrowUp: 0, Home: 0, ArrowDown: last, End: last }[key];
  if (to === undefined) return null;
  const clamped = Math.max(0, Math.min(last, to));
  return clamped === ply ? null : clamped;
}

// Whether a key press belongs to the page's navigation rather than to a
// field being typed in or a control that uses the arrows itself.
export function keyForBoard(target) {
  if (!target || !target.closest) return true;
  return !target.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]');
}
