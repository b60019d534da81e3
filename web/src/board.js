// SPDX-License-Identifier: GPL-3.0-or-later
// The board (chessground) and its promotion chooser. It shows what it is
// given and hands the player's moves, as UCI text, to onMove; it knows
// nothing of games, clocks or the engine. Touches #board and #promotion.

import { Chessground } from '@lichess-org/chessground';
import { INITIAL_FEN, destsOf } from './chess.js';

const PROMOTIONS = [['queen', 'q'], ['knight', 'n'], ['rook', 'r'], ['bishop', 'b']];

export class Board {
  // onMove(uci, { premove }): a move the player made on the board; null uci:
  // none after all (the position shown is to be put back).
  constructor(boardEl, chooserEl, onMove) {
    this.chooserEl = chooserEl;
    this.onMove = onMove;
    this.chooser = null;   // the open chooser's resolve
    this.position = 0;     // a new number whenever the shown position changes
    this.shown = null;     // the last show() arguments
    this.cg = Chessground(boardEl, {
      fen: INITIAL_FEN,
      coordinates: true,
      movable: { free: false, showDests: true, events: { after: (o, d, m) => this.moved(o, d, m) } },
      premovable: { enabled: true, showDests: true, castle: true },
      draggable: { enabled: true, showGhost: true },
      highlight: { lastMove: true, check: true },
      animation: { enabled: true, duration: 180 },
    });
  }

  // Shows record's position; movable: the color that may move ('white',
  // 'black', 'both') or undefined for nobody.
  show(record, orientation, movable) {
    const pos = record.pos;
    const fen = record.fen;
    if (!this.shown || this.shown.fen !== fen || this.shown.record !== record) this.positionChanged();
    this.shown = { fen, record };
    this.cg.set({
      fen,
      orientation,
      turnColor: pos.turn,
      lastMove: record.lastMove(),
      check: pos.isCheck() ? pos.turn : false,
      movable: { color: movable, dests: movable ? destsOf(pos, record.chess960) : new Map() },
    });
  }

  // The position or the game changed under the player: a promotion being
  // chosen is given up (its move belonged to the old position).
  positionChanged() {
    this.position++;
    this.closeChooser(null);
  }

  // Arrows drawn by the page (the best move), beside the player's own.
  setShapes(shapes) {
    this.cg.setAutoShapes(shapes);
  }

  cancelPremove() {
    this.cg.cancelPremove();
  }

  playPremove() {
    this.cg.playPremove();
  }

  async moved(orig, dest, meta) {
    const piece = this.cg.state.pieces.get(dest);
    const position = this.position;
    let uci = orig + dest;
    if (piece && piece.role === 'pawn' && (dest[1] === '8' || dest[1] === '1')) {
      // A premoved promotion becomes a queen; otherwise the player chooses.
      const letter = meta && meta.premove ? 'q' : await this.choose(piece.color);
      if (!letter || position !== this.position) {
        this.onMove(null);
        return;
      }
      uci += letter;
    }
    this.onMove(uci, { premove: !!(meta && meta.premove) });
  }

  choose(color) {
    this.closeChooser(null);
    const choices = this.chooserEl.querySelector('.choices');
    choices.textContent = '';
    return new Promise((resolve) => {
      this.chooser = resolve;
      for (const [role, letter] of PROMOTIONS) {
        const b = document.createElement('button');
        b.type = 'button';
        b.dataset.role = role;
        b.title = role;
        b.setAttribute('aria-label', role);
        const p = document.createElement('piece');
        p.className = `${role} ${color}`;
        b.append(p);
        b.onclick = () => this.closeChooser(letter);
        choices.append(b);
      }
      const cancel = document.createElement('button');
      cancel.type = 'button';
      cancel.className = 'cancel';
      cancel.textContent = '✕';
      cancel.setAttribute('aria-label', 'cancel');
      cancel.onclick = () => this.closeChooser(null);
      choices.append(cancel);
      this.chooserEl.hidden = false;
    });
  }

  closeChooser(letter) {
    this.chooserEl.hidden = true;
    const resolve = this.chooser;
    this.chooser = null;
    if (resolve) resolve(letter);
  }
}
