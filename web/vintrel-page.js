// The page around the program: the program runs in a worker of its own and
// never gives control back, so everything between it and the person happens
// here, through the program's memory (a SharedArrayBuffer):
//
// - frames: the program's screen block (host/web_screen.h) holds the newest
//   frames the simulated VGA scanned out; each refresh paints the newest on
//   the canvas, scaled with the aspect kept (a whole multiple when one
//   nearly fills the page), and sets the document title as the window's;
// - input: keys (by position, as PC make codes), the mouse (pointer lock,
//   motion as mickeys) and gamepads (polled each refresh) go into the input
//   ring (host/input_ring.h, host/input_events.h) that the program reads at
//   its platform calls;
// - host keys, as in the window: Ctrl+Alt+S a PNG of the frame, Ctrl+Alt+F
//   full screen, Ctrl+Alt+M frees the mouse, Ctrl+Alt+Q quits the program;
// - window.vintrel, for people and tests: the screenshots the program's
//   input script took, its output, its exit status, the retrace and timer
//   counts (see notes in README "Run it in a browser").
//
// The page's address may name an input script: VINTREL_SCRIPT=/data/x is a
// file the build preloads, any other value a URL (relative to the page)
// fetched before the program starts. The other VINTREL_* settings and the
// program's arguments (arg=...) are taken by the program's own start-up.
'use strict';

(function () {
  const me = document.currentScript;
  const programUrl = (me && me.dataset.program) || 'vintrel-test.js';
  const canvas = document.getElementById('canvas');
  const screenBox = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const output = document.getElementById('output');
  const context = canvas.getContext('2d', { alpha: false });

  // The input ring's words (web/vintrel-input.js).
  const words = window.vintrelInputWords;

  // ------------------------------------------------------------ the API
  let screenAddress = 0, ringAddress = 0;
  let painted = 0;
  let shownMode = null;

  const api = {
    // Its backing store is the frame's own size: frame pixel (x, y) is
    // canvas pixel (x, y); the page scales it by its style.
    canvas,
    started: false,
    exited: false,
    status: null,
    error: null,
    screenshots: [],
    stdout: [],
    stderr: [],
    screenshot(name) {
      for (let i = this.screenshots.length - 1; i >= 0; --i)
        if (this.screenshots[i].name === name) return this.screenshots[i];
      return undefined;
    },
    get retraces() { return screenWord(2); },
    // Frames the program has handed the page (one at each frame start).
    get frames() { return screenWord(1); },
    get painted() { return painted; },
    get timerInterrupts() { return screenWord(3); },
    get pitHz() { return screenWord(4) / 1000; },
    get mode() { return shownMode; },
    // The program hands each `shot` here (host/png_file_web.cpp), on this
    // thread, while it waits: the pixels are copied before returning.
    _takeShot(name, width, height, address) {
      const rgba = new Uint8ClampedArray(width * height * 4);
      rgba.set(new Uint8Array(memory(), address, rgba.length));
      const shot = { name, width, height, rgba: base64(rgba), png: pngDataUrl(rgba, width, height) };
      this.screenshots.push(shot);
      console.log('vintrel: shot ' + name + ' ' + width + 'x' + height);
      return true;
    },
  };
  window.vintrel = api;

  function memory() {
    if (typeof wasmMemory !== 'undefined' && wasmMemory) return wasmMemory.buffer;
    return Module.HEAPU8.buffer;
  }
  let view = null;
  function u32() {
    const buffer = memory();
    if (!view || view.buffer !== buffer) view = new Uint32Array(buffer);
    return view;
  }
  function screenWord(index) {
    return screenAddress ? Atomics.load(u32(), (screenAddress >> 2) + index) : 0;
  }

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function pngDataUrl(rgba, width, height) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    c.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
    return c.toDataURL('image/png');
  }

  function setStatus(text) { statusLine.textContent = text; }

  function show(line, stream) {
    (stream === 'stderr' ? api.stderr : api.stdout).push(line);
    // How the runtime reports a trap in the program's worker: the program
    // is gone (an abort() comes through onAbort instead).
    if (stream === 'stderr' && /^(worker|Pthread \S+) sent an error!/.test(line)) fail('the program crashed: ' + line);
    if (stream === 'stderr') console.warn(line);
    else console.log(line);
    output.textContent += line + '\n';
    if (output.textContent.length > 200000) output.textContent = output.textContent.slice(-100000);
    output.scrollTop = output.scrollHeight;
  }

  function finish(status, error) {
    if (api.exited) return;
    api.exited = true;
    api.status = status;
    if (error && !api.error) api.error = error;
    document.exitPointerLock && document.exitPointerLock();
    if (error) setStatus('The program failed: ' + error);
    else setStatus('The program ended (status ' + status + ').');
    console.log('vintrel: exited ' + (status === null ? 'with an error' : status));
  }

  function fail(error) { finish(null, error); }

  window.addEventListener('error', (e) => { if (!api.exited) api.error = api.error || String(e.message || e); });
  window.addEventListener('unhandledrejection', (e) => { if (!api.exited) api.error = api.error || String(e.reason); });

  // ------------------------------------------------------------ frames
  let image = null, lastFrame = 0, titleChanges = 0;
  let layoutKey = '';

  function paint() {
    requestAnimationFrame(paint);
    if (!screenAddress) return;
    const w = u32(), base = screenAddress >> 2;
    const frames = Atomics.load(w, base + 1);
    if (frames !== lastFrame && frames !== 0) {
      const slot = base + 8 + (frames % w[base + 6]) * 8;
      const width = w[slot + 1], height = w[slot + 2];
      if (w[slot + 7] === frames && width > 0 && height > 0) {
        if (!image || image.width !== width || image.height !== height) {
          image = new ImageData(width, height);
          canvas.width = width;
          canvas.height = height;
        }
        image.data.set(new Uint8Array(w.buffer, w[slot], width * height * 4));
        // Two more frames published while copying: the slot may have been
        // written over; the next refresh takes a newer one.
        if (((Atomics.load(w, base + 1) - frames) >>> 0) < 2) {
          context.putImageData(image, 0, 0);
          ++painted;
          lastFrame = frames;
          shownMode = { width, height, bitsPerPixel: w[slot + 5], refreshHz: w[slot + 6] / 1000,
                        dotWidth: w[slot + 3], lineHeight: w[slot + 4] };
          place();
        }
      }
    }
    const changes = Atomics.load(w, base + 5);
    if (changes !== titleChanges) {
      titleChanges = changes;
      document.title = readText(screenAddress + 128, 256);
    }
    pollGamepads();
  }

  function readText(address, limit) {
    const bytes = new Uint8Array(memory(), address, limit);
    let end = bytes.indexOf(0);
    if (end < 0) end = limit;
    return new TextDecoder().decode(bytes.slice(0, end));
  }

  // The canvas's place: the picture in the monitor's shape of the mode
  // (320x200 as 640x400), as large as fits, computed by the program's own
  // rule for the window (host/picture_fit.h), in device pixels.
  function place() {
    if (!shownMode) return;
    const ratio = window.devicePixelRatio || 1;
    const outW = Math.floor(screenBox.clientWidth * ratio), outH = Math.floor(screenBox.clientHeight * ratio);
    const shownW = shownMode.width * shownMode.dotWidth, shownH = shownMode.height * shownMode.lineHeight;
    const key = [outW, outH, shownW, shownH].join(',');
    if (key === layoutKey || outW <= 0 || outH <= 0) return;
    layoutKey = key;
    const at = Module._vintrel_web_fit_picture(outW, outH, shownW, shownH) >> 2;
    const w = u32();
    canvas.style.left = (w[at] / ratio) + 'px';
    canvas.style.top = (w[at + 1] / ratio) + 'px';
    canvas.style.width = (w[at + 2] / ratio) + 'px';
    canvas.style.height = (w[at + 3] / ratio) + 'px';
  }
  window.addEventListener('resize', () => { layoutKey = ''; place(); });

  // ------------------------------------------------------------ input
  const keys = new Map();  // KeyboardEvent.code -> PC key

  function send(word) {
    if (!ringAddress || api.exited) return false;
    const w = u32(), base = ringAddress >> 2, capacity = w[base + 2];
    const written = Atomics.load(w, base), read = Atomics.load(w, base + 1);
    if (((written - read) >>> 0) >= capacity) return false;
    w[base + 4 + (written & (capacity - 1))] = word;
    Atomics.store(w, base, (written + 1) >>> 0);
    return true;
  }

  function readKeyTable() {
    const w = u32();
    for (let at = Module._vintrel_web_key_codes() >> 2; w[at] !== 0; at += 2)
      keys.set(readText(w[at], 64), w[at + 1] & 0xFFFF);
  }

  // Host keys: Ctrl+Alt with a letter, never passed to the PC; their repeats
  // and releases are held back too (host/host_keys.h).
  const hostActions = { KeyS: 'screenshot', KeyQ: 'quit', KeyF: 'fullscreen', KeyM: 'release-mouse' };
  const hostHeld = new Set();

  function hostKey(event, down) {
    if (!down) return hostHeld.delete(event.code) ? '' : null;
    if (hostHeld.has(event.code)) return '';
    if (!event.ctrlKey || !event.altKey || event.shiftKey) return null;
    const action = hostActions[event.code];
    if (!action) return null;
    hostHeld.add(event.code);
    return event.repeat ? '' : action;
  }

  let shotNumber = 0;
  function doHostAction(action) {
    if (action === 'screenshot') {
      if (!image) return;
      const name = (document.title.split(' - ')[0] || 'vintrel') + '-' + String(++shotNumber).padStart(3, '0') + '.png';
      const link = document.createElement('a');
      link.href = pngDataUrl(new Uint8ClampedArray(image.data), image.width, image.height);
      link.download = name;
      link.click();
      console.log('vintrel: screenshot ' + name);
    } else if (action === 'fullscreen') {
      if (document.fullscreenElement) document.exitFullscreen();
      else screenBox.requestFullscreen().catch(() => {});
    } else if (action === 'release-mouse') {
      document.exitPointerLock();
    } else if (action === 'quit') {
      send(words.quit());
    }
  }

  function onKey(event, down) {
    if (!ringAddress) return;
    const action = hostKey(event, down);
    if (action !== null) {
      event.preventDefault();
      if (action) doHostAction(action);
      return;
    }
    const key = keys.get(event.code);
    if (!key) return;
    event.preventDefault();
    // The PC keyboard repeats a held key by itself.
    if (event.repeat) return;
    send(words.key(key, down));
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  window.addEventListener('blur', () => {
    hostHeld.clear();
    mouseButtons = 0;
    send(words.focusLost());
  });

  let mouseButtons = 0;
  const locked = () => document.pointerLockElement === canvas;
  const buttonBit = (b) => (b === 0 ? 1 : b === 2 ? 2 : b === 1 ? 4 : 0);

  canvas.addEventListener('mousedown', (e) => {
    e.preventDefault();
    canvas.focus();
    // The click that takes the pointer is the page's, not the PC's.
    if (!locked()) {
      if (!api.exited) canvas.requestPointerLock();
      return;
    }
    mouseButtons |= buttonBit(e.button);
    send(words.mouseButtons(mouseButtons));
  });
  window.addEventListener('mouseup', (e) => {
    if (!locked()) return;
    mouseButtons &= ~buttonBit(e.button);
    send(words.mouseButtons(mouseButtons));
  });
  window.addEventListener('mousemove', (e) => {
    if (!locked()) return;
    let dx = e.movementX | 0, dy = e.movementY | 0;
    while (dx || dy) {
      const limit = words.MOVE_LIMIT;
      const x = Math.max(-limit, Math.min(limit, dx)), y = Math.max(-limit, Math.min(limit, dy));
      send(words.mouseMove(x, y));
      dx -= x;
      dy -= y;
    }
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  const runningText = 'Running. Click the picture to give it the mouse; the title lists the host keys.';
  document.addEventListener('pointerlockchange', () => {
    if (!api.exited) setStatus(locked() ? 'The program has the mouse: Ctrl+Alt+M (or Esc) frees it.' : runningText);
    if (!locked() && mouseButtons) {
      mouseButtons = 0;
      send(words.mouseButtons(0));
    }
  });

  // Gamepads: what changed since the last refresh, at the PC's resolution
  // (percent) so that a resting stick's noise sends nothing.
  const pads = [];
  function pollGamepads() {
    if (!ringAddress || !navigator.getGamepads) return;
    const list = navigator.getGamepads();
    for (let i = 0; i < words.PADS; ++i) {
      const pad = list[i];
      const known = pads[i];
      if (!pad || !pad.connected) {
        if (known) {
          send(words.padDisconnect(i));
          pads[i] = null;
        }
        continue;
      }
      let state = known;
      if (!state || state.id !== pad.id) {
        if (state) send(words.padDisconnect(i));
        state = pads[i] = { id: pad.id, axes: [], buttons: [] };
        send(words.padConnect(i, pad.mapping === 'standard'));
      }
      for (let a = 0; a < Math.min(pad.axes.length, 64); ++a) {
        const percent = Math.round(pad.axes[a] * 100);
        if (state.axes[a] === percent) continue;
        state.axes[a] = percent;
        send(words.padAxis(i, a, pad.axes[a] * 32767));
      }
      for (let b = 0; b < Math.min(pad.buttons.length, 64); ++b) {
        const button = pad.buttons[b];
        const value = Math.round(button.value * 100), seen = value | (button.pressed ? 256 : 0);
        if (state.buttons[b] === seen) continue;
        state.buttons[b] = seen;
        send(words.padButton(i, b, value, button.pressed));
      }
    }
  }

  // ------------------------------------------------------------ start-up
  // The script's file name in the program's file system: its last part, never
  // a folder.
  function scriptName(url) {
    let name = url.pathname.replace(/^.*\//, '');
    try { name = decodeURIComponent(name); } catch (e) { /* kept as written */ }
    return /^[^\\/]+$/.test(name) && name !== '.' && name !== '..' ? name : 'script.vscript';
  }

  const params = new URLSearchParams(location.search);
  const scriptParam = params.get('VINTREL_SCRIPT');
  const settings = {};
  let scriptText = null;

  const Module = window.Module = {
    vintrelSettings: settings,
    print: (line) => show(line, 'stdout'),
    printErr: (line) => show(line, 'stderr'),
    setStatus: (text) => { if (text) setStatus(text); },
    preRun: [() => {
      if (scriptText === null) return;
      FS.mkdirTree('/input');
      FS.writeFile(settings.VINTREL_SCRIPT, scriptText);
    }],
    onRuntimeInitialized: () => {
      screenAddress = Module._vintrel_web_screen();
      ringAddress = Module._vintrel_web_input_ring();
      readKeyTable();
      api.started = true;
      setStatus(runningText);
      requestAnimationFrame(paint);
    },
    onExit: (status) => finish(status),
    onAbort: (what) => fail('the program aborted' + (what ? ': ' + what : '')),
  };

  function loadProgram() {
    if (!self.crossOriginIsolated) {
      fail('this page needs cross-origin isolation (serve it with make web-serve)');
      return;
    }
    const script = document.createElement('script');
    script.src = programUrl;
    script.onerror = () => fail('cannot load ' + programUrl);
    document.body.appendChild(script);
  }

  // A script named by the address drives the program as a person would, so
  // only one from the page's own site is taken.
  let scriptUrl = null;
  try {
    if (scriptParam && !scriptParam.startsWith('/')) scriptUrl = new URL(scriptParam, location.href);
  } catch (e) {
    scriptUrl = { origin: 'not an address' };
  }
  if (scriptUrl && scriptUrl.origin !== location.origin) {
    fail('the input script ' + scriptParam + ' is not on this page\'s site; only scripts from ' + location.origin +
         ' (or files under / in the program\'s file system) are taken');
  } else if (scriptUrl) {
    setStatus('Fetching the input script ' + scriptParam + '...');
    fetch(scriptUrl)
      .then((r) => {
        if (!r.ok) throw new Error('HTTP ' + r.status + ' ' + r.statusText);
        return r.text();
      })
      .then((text) => {
        scriptText = text;
        settings.VINTREL_SCRIPT = '/input/' + scriptName(scriptUrl);
        loadProgram();
      })
      .catch((e) => fail('cannot fetch the input script ' + scriptParam + ': ' + e.message));
  } else {
    loadProgram();
  }
})();
