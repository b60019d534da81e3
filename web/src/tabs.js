// SPDX-License-Identifier: GPL-3.0-or-later
// One tab owns the game: it alone plays, runs the clocks and saves. The
// owner holds a Web Lock for as long as it lives; another tab of the page
// waits outside and may take the game over: it asks the owner on a
// BroadcastChannel to let go, and gets the lock when the owner has saved
// and released it. Without Web Locks (an insecure address) every tab owns.

import { GAME_LOCK, TAB_CHANNEL } from './config.js';

// How long a new page waits for the lock of a page it replaces (a reload).
const CLAIM_WAIT_MS = 1500;

export class GameOwnership {
  // onLost(): another tab took the game; save it now, stop playing.
  constructor(onLost) {
    this.onLost = onLost;
    this.release = null;
    this.locks = globalThis.navigator && navigator.locks;
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(TAB_CHANNEL) : null;
    if (this.channel) {
      this.channel.onmessage = (e) => {
        if (e.data === 'take' && this.release) this.letGo();
      };
    }
  }

  get owned() {
    return !this.locks || !!this.release;
  }

  // Owned no more from here on: onLost saves and shows the page without
  // the game, then the lock goes to the tab that asked.
  letGo() {
    const release = this.release;
    this.release = null;
    this.onLost();
    release();
  }

  // Resolves true when this tab owns the game, false when another keeps it.
  // take: ask the owner to let go, and wait for it.
  claim({ take = false } = {}) {
    if (!this.locks) return Promise.resolve(true);
    if (this.release) return Promise.resolve(true);
    if (take && this.channel) this.channel.postMessage('take');
    return new Promise((resolve) => {
      const options = take ? {} : { signal: AbortSignal.timeout(CLAIM_WAIT_MS) };
      this.locks.request(GAME_LOCK, options, () => {
        resolve(true);
        return new Promise((release) => { this.release = release; });
      }).catch(() => resolve(false));
    });
  }
}
