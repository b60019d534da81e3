// SPDX-License-Identifier: GPL-3.0-or-later
// The page's sounds, synthesized with Web Audio (no sound files): a move, a
// capture, a check, low time and the end of a game; quiet when muted.

// Each sound: tones played one after another, [frequency Hz, seconds].
const TONES = {
  move: [[520, 0.05]],
  capture: [[400, 0.04], [260, 0.07]],
  check: [[660, 0.07], [880, 0.09]],
  lowTime: [[990, 0.08], [990, 0.08]],
  end: [[523, 0.12], [659, 0.12], [784, 0.25]],
};

// The sound of a move from its SAN.
export function soundOfMove(san) {
  if (/[+#]$/.test(san)) return 'check';
  return san.includes('x') ? 'capture' : 'move';
}

export class Sounds {
  constructor(muted = false) {
    this.muted = muted;
    this.context = null;
  }

  play(kind) {
    const tones = TONES[kind];
    if (this.muted || !tones) return;
    try {
      // Made at the first sound, which follows a click or a key of the player.
      this.context = this.context || new AudioContext();
      const ctx = this.context;
      let t = ctx.currentTime + 0.01;
      for (const [frequency, seconds] of tones) {
        const osc = ctx.createOscillator();
        const gain = ctx.createGain();
        osc.type = 'triangle';
        osc.frequency.value = frequency;
        gain.gain.setValueAtTime(0.0001, t);
        gain.gain.exponentialRampToValueAtTime(0.2, t + 0.01);
        gain.gain.exponentialRampToValueAtTime(0.0001, t + seconds);
        osc.connect(gain).connect(ctx.destination);
        osc.start(t);
        osc.stop(t + seconds + 0.02);
        t += seconds;
      }
    } catch {
      // No audio in this browser: the game goes on in silence.
    }
  }
}
