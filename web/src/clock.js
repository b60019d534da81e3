// SPDX-License-Identifier: GPL-3.0-or-later
// A chess clock for two sides with an increment: the clock of the side to
// move runs; a move adds the increment to the mover's clock.

export class ChessClock {
  // baseMs and incMs per side; null baseMs: no clock.
  constructor(baseMs, incMs, now = () => performance.now()) {
    this.now = now;
    this.inc = incMs;
    this.left = { white: baseMs, black: baseMs };
    this.running = null;  // the side whose clock runs
    this.since = 0;       // when it started running
  }

  // Time left of a side now, in ms (never below 0).
  remaining(color) {
    let t = this.left[color];
    if (this.running === color) t -= this.now() - this.since;
    return Math.max(0, t);
  }

  start(color) {
    this.pause();
    this.running = color;
    this.since = this.now();
  }

  pause() {
    if (this.running) this.left[this.running] = this.remaining(this.running);
    this.running = null;
  }

  // The mover's move is made: its clock stops, with the increment; the
  // other's runs.
  switchAfterMove(mover, other) {
    this.pause();
    this.left[mover] += this.inc;
    this.start(other);
  }

  flagged(color) {
    return this.remaining(color) <= 0;
  }

  toJSON() {
    return { white: this.remaining('white'), black: this.remaining('black') };
  }
}

// m:ss, or h:mm:ss; tenths below 10 s.
export function formatClock(ms) {
  if (ms < 10000) {
    const tenths = Math.floor(ms / 100);
    return `0:0${Math.floor(tenths / 10)}.${tenths % 10}`;
  }
  const s = Math.floor(ms / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, '0');
  return h ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
}
