// SPDX-License-Identifier: GPL-3.0-or-later
// The evaluation graph of a review: White's winning percentage over the
// positions of the game, drawn as SVG, the marked moves as dots, the shown
// position as a line; a click picks the position under it.

export const GRAPH_WIDTH = 600;
export const GRAPH_HEIGHT = 120;
const SVG = 'http://www.w3.org/2000/svg';

// The point of each position: x across the game, y down from White's 100%.
export function graphPoints(whiteWins, width = GRAPH_WIDTH, height = GRAPH_HEIGHT) {
  const step = whiteWins.length > 1 ? width / (whiteWins.length - 1) : 0;
  return whiteWins.map((w, i) => ({ x: i * step, y: height * (1 - w / 100) }));
}

// The position nearest to x (in the graph's own units).
export function plyAtX(x, positions, width = GRAPH_WIDTH) {
  if (positions < 2) return 0;
  return Math.max(0, Math.min(positions - 1, Math.round((x / width) * (positions - 1))));
}

function el(name, attrs) {
  const node = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
  return node;
}

// Draws the graph of review (reviewGame's result) into svg, with ply shown;
// onPick(ply) on a click or a tap.
export function drawGraph(svg, review, ply, onPick) {
  svg.textContent = '';
  svg.setAttribute('viewBox', `0 0 ${GRAPH_WIDTH} ${GRAPH_HEIGHT}`);
  svg.setAttribute('preserveAspectRatio', 'none');
  const points = graphPoints(review.whiteWins);
  const line = points.map((p) => `${p.x.toFixed(1)},${p.y.toFixed(1)}`).join(' ');
  svg.append(
    el('rect', { class: 'black-area', x: 0, y: 0, width: GRAPH_WIDTH, height: GRAPH_HEIGHT }),
    el('polygon', { class: 'white-area', points: `0,${GRAPH_HEIGHT} ${line} ${GRAPH_WIDTH},${GRAPH_HEIGHT}` }),
    el('line', { class: 'middle', x1: 0, y1: GRAPH_HEIGHT / 2, x2: GRAPH_WIDTH, y2: GRAPH_HEIGHT / 2 }),
    el('polyline', { class: 'curve', points: line }),
  );
  review.moves.forEach((m, i) => {
    if (!m.mark) return;
    const p = points[i + 1];
    const dot = el('circle', { class: `mark ${m.mark}`, cx: p.x, cy: p.y, r: 4 });
    dot.dataset.ply = String(i + 1);
    svg.append(dot);
  });
  if (points[ply]) svg.append(el('line', { class: 'current', x1: points[ply].x, y1: 0, x2: points[ply].x, y2: GRAPH_HEIGHT }));
  svg.onclick = (e) => {
    const r = svg.getBoundingClientRect();
    onPick(plyAtX(((e.clientX - r.left) / r.width) * GRAPH_WIDTH, points.length));
  };
}
