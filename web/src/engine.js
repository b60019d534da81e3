// SPDX-License-Identifier: GPL-3.0-or-later
// The page's side of the UCI conversation with the engine in its worker.
//
// Every line both ways is kept in log (with its direction and time), which the
// page's debug panel and the browser tests read. go() returns the search's
// bestmove; a search that is given up (cancel) still gets its bestmove from
// the engine, which is then dropped, so each answer reaches its own caller.

const START_TIMEOUT_MS = 20000;  // from the worker's start to "readyok"
const LOG_LIMIT = 5000;          // lines kept in the log

// Tells an engine (with options and setOption, as Engine) the rules of the
// record it is to search (UCI_Chess960: castling as king takes rook),
// unless it has them already.
export function sendVariant(engine, record) {
  const value = record.chess960 ? 'true' : 'false';
  if (engine.options.get('UCI_Chess960') !== value) engine.setOption('UCI_Chess960', value);
}

export function parseInfo(line) {
  const words = line.split(/\s+/);
  const info = { multipv: 1 };
  for (let i = 1; i < words.length; i++) {
    const w = words[i];
    if (w === 'depth' || w === 'seldepth' || w === 'nodes' || w === 'nps' || w === 'time' || w === 'multipv') {
      info[w] = Number(words[++i]);
    } else if (w === 'score') {
      const kind = words[++i];
      info.score = { [kind]: Number(words[++i]) };
    } else if (w === 'lowerbound' || w === 'upperbound') {
      info.bound = w;
    } else if (w === 'wdl') {
      // Win, draw and loss per mille for the side to move (UCI_ShowWDL).
      info.wdl = words.slice(i + 1, i + 4).map(Number);
      i += 3;
    } else if (w === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    } else if (w === 'string') {
      info.string = words.slice(i + 1).join(' ');
      break;
    }
  }
  return info;
}

// How the engine reaches the world: its worker and the timers. The tests give
// stand-ins of their own.
const browserWorld = {
  createWorker: (url) => new Worker(url, { type: 'module' }),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id),
};

export class Engine {
  // onFail(reason) is called once when the engine dies or does not start.
  constructor({ workerUrl, onFail, onInfo, world = browserWorld }) {
    this.workerUrl = workerUrl;
    this.onFail = onFail;
    this.onInfo = onInfo || (() => {});
    this.world = world;
    this.startTimer = null;  // the running start's deadline
    this.log = [];
    this.worker = null;
    this.searches = [];   // callers waiting for a bestmove, oldest first
    this.waiters = [];    // { word, resolve } waiting for a line starting with word
    this.failed = false;
    this.up = false;      // started and not failed since: it can think
    this.options = new Map();  // name -> value, sent again to a restarted engine
  }

  record(dir, line) {
    this.log.push({ dir, line, t: Math.round(performance.now()) });
    if (this.log.length > LOG_LIMIT) this.log.splice(0, this.log.length - LOG_LIMIT);
  }

  send(line) {
    this.record('>', line);
    if (this.worker) this.worker.postMessage(line);
  }

  // Starts (or restarts) the worker; resolves when the engine is ready.
  // A start that is given up (the engine fails, or another start begins)
  // takes its deadline with it: a stale deadline never ends a later engine.
  async start() {
    this.stopWorker();
    this.failed = false;
    this.searches = [];
    this.waiters = [];
    const worker = this.world.createWorker(this.workerUrl);
    this.worker = worker;
    worker.onmessage = (e) => this.receive(e.data);
    worker.onerror = (e) => {
      if (e.preventDefault) e.preventDefault();
      this.fail(e.message || 'the engine stopped');
    };
    worker.onmessageerror = () => this.fail('a message from the engine could not be read');
    this.startTimer = this.world.setTimeout(() => {
      if (this.worker === worker) this.fail('the engine did not start');
    }, START_TIMEOUT_MS);
    this.send('uci');
    await this.expect('uciok');
    for (const [name, value] of this.options) this.send(`setoption name ${name} value ${value}`);
    await this.ready();
    this.clearStartTimer();
    this.up = true;
  }

  clearStartTimer() {
    if (this.startTimer !== null) this.world.clearTimeout(this.startTimer);
    this.startTimer = null;
  }

  stopWorker() {
    this.up = false;
    this.clearStartTimer();
    if (this.worker) {
      this.worker.onmessage = this.worker.onerror = this.worker.onmessageerror = null;
      this.worker.terminate();
      this.worker = null;
    }
  }

  fail(reason) {
    if (this.failed) return;
    this.failed = true;
    this.record('!', reason);
    this.stopWorker();
    for (const s of this.searches) s.reject(new Error(reason));
    for (const w of this.waiters) w.reject(new Error(reason));
    this.searches = [];
    this.waiters = [];
    this.onFail(reason);
  }

  expect(word) {
    return new Promise((resolve, reject) => this.waiters.push({ word, resolve, reject }));
  }

  ready() {
    const p = this.expect('readyok');
    this.send('isready');
    return p;
  }

  receive(data) {
    if (typeof data !== 'string') {
      if (data && data.fatal) this.fail(data.fatal);
      return;
    }
    this.record('<', data);
    const first = data.split(' ', 1)[0];
    const i = this.waiters.findIndex((w) => w.word === first);
    if (i >= 0) this.waiters.splice(i, 1)[0].resolve(data);
    if (first === 'info') {
      const s = this.searches[0];
      if (s && !s.cancelled) s.onInfo(parseInfo(data));
    } else if (first === 'bestmove') {
      const s = this.searches.shift();
      if (s && !s.cancelled) s.resolve(data.split(/\s+/)[1]);
    }
  }

  // Sets an option now and for a restarted engine.
  setOption(name, value) {
    this.options.set(name, value);
    this.send(`setoption name ${name} value ${value}`);
  }

  // Sends the position and go; resolves with the bestmove's move text, or
  // with null when the search was cancelled.
  go(positionLine, goLine, onInfo = this.onInfo) {
    return new Promise((resolve, reject) => {
      this.searches.push({ resolve, reject, onInfo, cancelled: false });
      this.send(positionLine);
      this.send(goLine);
    });
  }

  get searching() {
    return this.searches.some((s) => !s.cancelled);
  }

  // Gives up every running search: "stop", and its bestmove is dropped.
  cancel() {
    let live = false;
    for (const s of this.searches) {
      if (!s.cancelled) {
        s.cancelled = true;
        s.resolve(null);
        live = true;
      }
    }
    if (live) this.send('stop');
  }

  // Asks the running search for its move now.
  stop() {
    if (this.searching) this.send('stop');
  }

  // Makes the worker throw, for the tests of a dying engine.
  fault() {
    if (this.worker) this.worker.postMessage({ fault: true });
  }
}
