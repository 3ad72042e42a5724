// The page's input events as the program's input ring takes them: one
// 32-bit word each, the kind in the top byte (host/input_events.h has the
// layout and decodes them). Loaded by the page before vintrel-page.js;
// under Node it is a module (the native tests check it against the decoder).
'use strict';

(function (root) {
  const KEY = 1, MOUSE_MOVE = 2, MOUSE_BUTTONS = 3, PAD_CONNECT = 4, PAD_DISCONNECT = 5,
    PAD_AXIS = 6, PAD_BUTTON = 7, FOCUS_LOST = 8, QUIT = 9;
  const clamp = (v, low, high) => Math.max(low, Math.min(high, Math.round(v)));
  const pad = (p) => (p & 3) << 22;

  const words = {
    // The largest mickey step one word holds; larger moves take several.
    MOVE_LIMIT: 2047,
    PADS: 4,
    key: (pcKey, down) => ((KEY << 24) | (down ? 1 << 23 : 0) | (pcKey & 0xFFFF)) >>> 0,
    mouseMove(dx, dy) {
      const x = clamp(dx, -2047, 2047), y = clamp(dy, -2047, 2047);
      return ((MOUSE_MOVE << 24) | ((x & 0xFFF) << 12) | (y & 0xFFF)) >>> 0;
    },
    mouseButtons: (buttons) => ((MOUSE_BUTTONS << 24) | (buttons & 7)) >>> 0,
    padConnect: (p, standard) => ((PAD_CONNECT << 24) | pad(p) | (standard ? 1 : 0)) >>> 0,
    padDisconnect: (p) => ((PAD_DISCONNECT << 24) | pad(p)) >>> 0,
    // `value` from -32767 to 32767.
    padAxis: (p, axis, value) =>
      ((PAD_AXIS << 24) | pad(p) | ((axis & 63) << 16) | (clamp(value, -32767, 32767) & 0xFFFF)) >>> 0,
    // `value`: how far it is pressed, 0 to 100.
    padButton: (p, button, value, pressed) =>
      ((PAD_BUTTON << 24) | pad(p) | ((button & 63) << 16) | (pressed ? 256 : 0) | clamp(value, 0, 100)) >>> 0,
    focusLost: () => (FOCUS_LOST << 24) >>> 0,
    quit: () => (QUIT << 24) >>> 0,
  };

  if (typeof module !== 'undefined' && module.exports) module.exports = words;
  else root.vintrelInputWords = words;
})(this);
