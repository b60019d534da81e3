// SPDX-License-Identifier: GPL-3.0-or-later
// A native engine process spoken to in UCI from node, with the methods of
// the page's Engine that the review uses: send(line), setOption(name, value)
// with the options set kept in options, and go(positionLine, goLine, onInfo)
// resolving with the bestmove's move text.

import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { parseInfo } from './src/engine.js';

export class UciProcess {
  constructor(program, args = []) {
    this.proc = spawn(program, args, { cwd: path.dirname(program), stdio: ['pipe', 'pipe', 'inherit'] });
    this.searches = [];  // { resolve, reject, onInfo }, oldest first
    this.waiters = [];   // { word, resolve, reject }
    this.failure = null;
    this.options = new Map();  // name -> value
    readline.createInterface({ input: this.proc.stdout }).on('line', (line) => this.receive(line));
    this.proc.on('error', (e) => this.fail(e.message));
    this.proc.on('exit', (code, signal) => this.fail(`the engine ended (${signal || code})`));
    this.proc.stdin.on('error', (e) => this.fail(e.message));
  }

  // Resolves when the engine has answered "uci".
  start() {
    const p = this.expect('uciok');
    this.send('uci');
    return p;
  }

  fail(reason) {
    if (this.failure) return;
    this.failure = reason;
    for (const w of [...this.searches, ...this.waiters]) w.reject(new Error(reason));
    this.searches = [];
    this.waiters = [];
  }

  expect(word) {
    if (this.failure) return Promise.reject(new Error(this.failure));
    return new Promise((resolve, reject) => this.waiters.push({ word, resolve, reject }));
  }

  receive(line) {
    const first = line.split(' ', 1)[0];
    const i = this.waiters.findIndex((w) => w.word === first);
    if (i >= 0) this.waiters.splice(i, 1)[0].resolve(line);
    if (first === 'info' && this.searches[0]) this.searches[0].onInfo(parseInfo(line));
    else if (first === 'bestmove' && this.searches.length) this.searches.shift().resolve(line.split(/\s+/)[1]);
  }

  send(line) {
    if (!this.failure) this.proc.stdin.write(line + '\n');
  }

  setOption(name, value) {
    this.options.set(name, value);
    this.send(`setoption name ${name} value ${value}`);
  }

  go(positionLine, goLine, onInfo = () => {}) {
    if (this.failure) return Promise.reject(new Error(this.failure));
    return new Promise((resolve, reject) => {
      this.searches.push({ resolve, reject, onInfo });
      this.send(positionLine);
      this.send(goLine);
    });
  }

  // Ends the process; resolves when it has gone.
  quit() {
    return new Promise((resolve) => {
      if (this.proc.exitCode !== null || this.proc.signalCode !== null) return resolve();
      this.proc.once('exit', () => resolve());
      this.proc.stdin.end('quit\n');
    });
  }
}
