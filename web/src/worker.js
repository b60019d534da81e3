// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's Web Worker: runs the WebAssembly engine and passes lines both
// ways. The page posts command lines (strings); the worker posts back every
// line the engine prints (strings), and { fatal: text } when the engine dies.
//
// The table size comes from the page's address (main.js): ?hash=N, held to
// the bounds the build's memory allows.

import { hashFromAddress } from './config.js';
import createTarquen from './tarquen.mjs';

const hash = hashFromAddress(new URL(self.location.href).searchParams.get('hash')).mb;
let engine = null;
const early = [];  // lines posted before the engine was running

function fatal(text) {
  self.postMessage({ fatal: String(text) });
}

self.onmessage = (event) => {
  const data = event.data;
  if (data && data.fault) {
    // A way for the tests to see the page survive a dying engine.
    setTimeout(() => { throw new Error('engine fault asked for by the page'); });
    return;
  }
  if (engine) engine.tarquenInput.push(data + '\n');
  else early.push(data);
};
self.addEventListener('unhandledrejection', (event) => fatal(event.reason));

createTarquen({
  arguments: ['hash=' + hash],
  print: (line) => self.postMessage(line),
  printErr: (line) => self.postMessage('info string stderr ' + line),
  onAbort: (what) => fatal(what),
}).then((module) => {
  engine = module;
  for (const line of early) engine.tarquenInput.push(line + '\n');
  early.length = 0;
}, fatal);
