// SPDX-License-Identifier: GPL-3.0-or-later
// A chess clock for two sides with an increment, on an injected time source
// (ms), and the rule of whose clock runs. Nothing here touches the document.

export class ChessClock {
  // baseMs and incMs per side; times: { white, black } left, for a restored
  // game; now(): the time in ms.
  constructor(baseMs, incMs, now = () => performance.now(), times = null) {
    this.now = now;
    this.inc = incMs;
    this.left = times ? { white: times.white, black: times.black } : { white: baseMs, black: baseMs };
    this.running = null;  // the side whose clock runs
    this.since = 0;       // when it started running
  }

  // Time left of a side now, in ms (never below 0).
  remaining(color) {
    let t = this.left[color];
    if (this.running === color) t -= this.now() - this.since;
    return Math.max(0, t);
  }

  // Runs the clock of side (null: neither); a clock already running goes on.
  run(side) {
    if (side === this.running) return;
    this.pause();
    if (side) {
      this.running = side;
      this.since = this.now();
    }
  }

  pause() {
    if (this.running) this.left[this.running] = this.remaining(this.running);
    this.running = null;
  }

  // The mover's move is made: its clock stops, with the increment.
  moved(mover) {
    this.pause();
    this.left[mover] += this.inc;
  }

  flagged(color) {
    return this.remaining(color) <= 0;
  }

  toJSON() {
    return { white: this.remaining('white'), black: this.remaining('black') };
  }
}

// Whose clock runs: the player's while it is the player's turn, as at a real
// board, whatever the page does; the engine's only while its worker can
// think (the page is shown and not frozen, the engine is running); none when
// the game is over.
export function runningSide({ turn, human, over, engineCanThink }) {
  if (over) return null;
  if (turn === human) return human;
  return engineCanThink ? turn : null;
}

// m:ss, or h:mm:ss; tenths below 10 s.
export function formatClock(ms) {
  if (!(ms > 0)) ms = 0;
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
