// Headless Chromium for tests and measurements: a static server with the
// cross-origin isolation headers the page needs (SharedArrayBuffer), and the
// browser driven over its DevTools protocol on a pipe (no WebSocket and no
// npm package needed). Everything started here is stopped by close(), and by
// the process's exit however it ends.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
};

// The file a URL path names: below the folder of the longest mount prefix
// that matches, else below root; null when it would leave that folder.
function fileOf(urlPath, root, mounts) {
  let base = root;
  let rest = urlPath;
  let matched = '';
  for (const [prefix, folder] of Object.entries(mounts)) {
    if ((urlPath === prefix || urlPath.startsWith(prefix + '/')) && prefix.length > matched.length) {
      matched = prefix;
      base = folder;
      rest = urlPath.slice(prefix.length) || '/';
    }
  }
  base = path.resolve(base);
  const file = path.resolve(base, '.' + rest);
  return file === base || file.startsWith(base + path.sep) ? file : null;
}

// Serves `root` on 127.0.0.1 at a free port, and each folder of `mounts`
// ({'/prefix': folder}) under its prefix; resolves to the server, its base
// URL in server.url. Only files below those folders are served.
function serve(root, log = () => {}, mounts = {}) {
  const server = http.createServer((request, response) => {
    let file;
    try {
      file = fileOf(decodeURIComponent(new URL(request.url, 'http://x').pathname), root, mounts);
    } catch (e) {
      file = null;
    }
    if (!file) {
      response.writeHead(403);
      response.end('forbidden\n');
      return;
    }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    fs.readFile(file, (error, body) => {
      const headers = {
        'Cross-Origin-Opener-Policy': 'same-origin',
        'Cross-Origin-Embedder-Policy': 'require-corp',
        'Cross-Origin-Resource-Policy': 'same-origin',
        'Cache-Control': 'no-store',
      };
      if (error) {
        log(`server: 404 ${request.url}`);
        response.writeHead(404, headers);
        response.end('not found\n');
        return;
      }
      headers['Content-Type'] = TYPES[path.extname(file)] || 'application/octet-stream';
      response.writeHead(200, headers);
      response.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}`;
      resolve(server);
    });
  });
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const candidate of ['/usr/bin/chromium', '/usr/bin/chromium-browser'])
    if (fs.existsSync(candidate)) return candidate;
  throw new Error('no Chromium found (install the Debian package chromium, or set CHROMIUM=path)');
}

// A browser and the protocol on its pipe: send() resolves to a command's
// result; events go to the listeners added with on().
class Browser {
  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = false;
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const text = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        this.receive(JSON.parse(text));
      }
    });
    child.on('exit', (code, signal) => {
      this.exited = true;
      const error = new Error(`Chromium ended (${signal || 'status ' + code})`);
      for (const { reject } of this.pending.values()) reject(error);
      this.pending.clear();
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId) {
    if (this.exited) return Promise.reject(new Error('Chromium has ended'));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) {
    this.listeners.push(listener);
  }

  // A new tab of width x height CSS pixels, attached; resolves to a Page.
  async newPage(width = 1024, height = 768) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    await page.send('Runtime.enable');
    await page.send('Page.enable');
    await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
    return page;
  }

  close() {
    if (!this.exited) {
      try {
        process.kill(-this.child.pid, 'SIGKILL');
      } catch (e) {
        try {
          this.child.kill('SIGKILL');
        } catch (e2) { /* already gone */ }
      }
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// One tab: console lines and uncaught errors are collected in `messages`
// (and passed to onMessage when set).
class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.messages = [];
    this.errors = [];
    this.onMessage = null;
    this.loaded = null;
    browser.on((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled') {
        const text = message.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
        this.note(`console.${message.params.type}: ${text}`);
      } else if (message.method === 'Runtime.exceptionThrown') {
        const details = message.params.exceptionDetails;
        const text = (details.exception && details.exception.description) || details.text;
        this.errors.push(text);
        this.note(`uncaught: ${text}`);
      } else if (message.method === 'Page.loadEventFired' && this.loaded) {
        this.loaded();
      }
    });
  }

  note(line) {
    this.messages.push(line);
    if (this.onMessage) this.onMessage(line);
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  // Opens url and resolves once its load event fired.
  async goto(url) {
    const loaded = new Promise((resolve) => { this.loaded = resolve; });
    const result = await this.send('Page.navigate', { url });
    if (result.errorText) throw new Error(`cannot open ${url}: ${result.errorText}`);
    await loaded;
  }

  // The value of a JS expression (awaited when it is a promise), as JSON.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails) {
      const details = result.exceptionDetails;
      throw new Error(`${expression}: ${(details.exception && details.exception.description) || details.text}`);
    }
    return result.result.value;
  }

  // Polls `expression` until it is truthy; rejects after timeoutMs naming it.
  async waitFor(expression, timeoutMs, everyMs = 100) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() >= end) throw new Error(`timed out after ${timeoutMs / 1000} s waiting for: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, everyMs));
    }
  }

  // The page as PNG bytes (the viewport).
  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }
}

// Starts headless Chromium with a fresh profile. Runs as root with no display
// (CI): --no-sandbox, and no GPU.
function launch({ chromium = findChromium(), log = () => {} } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vintrel-chromium-'));
  const args = [
    '--headless=new', '--no-sandbox', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
    '--no-first-run', '--no-default-browser-check', '--disable-extensions', '--disable-sync',
    '--disable-background-networking', '--disable-component-update', '--mute-audio',
    '--disable-gpu',
    // A hidden or unfocused tab must not be throttled while a test runs.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows', '--disable-dev-shm-usage',
    'about:blank',
  ];
  const child = childProcess.spawn(chromium, args, {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
    detached: true,  // its own process group, so close() ends its helpers too
  });
  let stderr = '';
  child.stdio[2].on('data', (chunk) => {
    stderr += chunk.toString('utf8');
    for (;;) {
      const end = stderr.indexOf('\n');
      if (end < 0) break;
      const line = stderr.slice(0, end);
      // Not worth a line: no system bus in a container, the launcher's own noise.
      if (!/dbus\/|^\/usr\/bin\/chromium: \d+: \[/.test(line)) log(`chromium: ${line}`);
      stderr = stderr.slice(end + 1);
    }
  });
  const browser = new Browser(child, profile);
  return new Promise((resolve, reject) => {
    child.once('error', (error) => reject(new Error(`cannot start ${chromium}: ${error.message}`)));
    browser.send('Browser.getVersion').then(() => resolve(browser), reject);
  });
}

// Runs body(page, server) with a server on `root` (and `mounts`) and a fresh browser, and
// stops both afterwards, also when body throws or the time runs out.
async function withPage({ root, mounts = {}, width, height, timeoutMs = 120000, log = () => {} }, body) {
  let server = null;
  let browser = null;
  const cleanup = () => {
    if (browser) browser.close();
    if (server) server.close();
    browser = null;
    server = null;
  };
  const onExit = () => cleanup();
  process.on('exit', onExit);
  const onSignal = (signal) => {
    cleanup();
    process.exit(128 + os.constants.signals[signal]);
  };
  process.once('SIGINT', onSignal);
  process.once('SIGTERM', onSignal);
  let timer;
  try {
    server = await serve(root, log, mounts);
    browser = await launch({ log });
    const page = await browser.newPage(width, height);
    page.onMessage = log;
    const timeout = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out after ${timeoutMs / 1000} s`)), timeoutMs);
    });
    return await Promise.race([body(page, server), timeout]);
  } finally {
    clearTimeout(timer);
    cleanup();
    process.removeListener('exit', onExit);
    process.removeListener('SIGINT', onSignal);
    process.removeListener('SIGTERM', onSignal);
  }
}

module.exports = { serve, launch, withPage };
