// The program's start-up in the browser, run inside its JavaScript before
// main(): the VINTREL_* settings and the program's arguments from the page's
// address, and its files. /data holds what the build preloads (keyboard.dat,
// the input scripts); /vintrel, the program's own folder and the current
// directory, is kept in the browser's storage (IndexedDB), so configuration
// and profile logs written there are still there on the next visit.
//
// The page may set, before loading the program:
//   Module.vintrelSettings  {VINTREL_NAME: value, ...}, over the address's
//   Module.arguments        the program's arguments, over the address's
//   Module.thisProgram      the program's path (default /vintrel/vintrel-test)
// Address parameters: VINTREL_NAME=value for each setting, arg=... once per
// argument (?VINTREL_CLOCK=manual&arg=--profile&arg=full&arg=--log&arg=p.log).
(function () {
  if (typeof ENVIRONMENT_IS_PTHREAD !== 'undefined' && ENVIRONMENT_IS_PTHREAD) return;
  var STORED = '/vintrel';
  var params = new URLSearchParams(typeof location !== 'undefined' ? location.search : '');
  var settings = {};
  params.forEach(function (value, name) {
    if (/^VINTREL_[A-Z0-9_]+$/.test(name)) settings[name] = value;
  });
  var given = Module['vintrelSettings'] || {};
  for (var name in given) settings[name] = String(given[name]);
  // The library looks for its data files (keyboard.dat) beside the program
  // and in $VINTREL.
  if (!('VINTREL' in settings)) settings['VINTREL'] = '/data';
  Module['vintrelSettings'] = settings;
  var args = params.getAll('arg');
  if (!Module['arguments'] && args.length) Module['arguments'] = args;
  if (!Module['thisProgram']) Module['thisProgram'] = STORED + '/vintrel-test';

  // Storage: written back shortly after a file there is closed, renamed or
  // removed, and when the program ends.
  var syncing = false, again = false, timer = 0;
  function store() {
    if (timer) { clearTimeout(timer); timer = 0; }
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) console.warn('vintrel: cannot keep ' + STORED + ' in the browser storage: ' + error);
      if (again) { again = false; store(); }
    });
  }
  function storeSoon() {
    if (!timer) timer = setTimeout(store, 100);
  }
  Module['vintrelStore'] = store;
  function stored(path) {
    return typeof path === 'string' && path.indexOf(STORED + '/') === 0;
  }
  function watchWrites() {
    var close = FS.close, rename = FS.rename, unlink = FS.unlink;
    FS.close = function (stream) {
      var wrote = stream && (stream.flags & 3) !== 0 && stored(stream.path);
      var result = close.apply(this, arguments);
      if (wrote) storeSoon();
      return result;
    };
    FS.rename = function (from, to) {
      var result = rename.apply(this, arguments);
      if (stored(FS.absolutePath ? FS.absolutePath(to) : to)) storeSoon();
      return result;
    };
    FS.unlink = function (path) {
      var result = unlink.apply(this, arguments);
      storeSoon();
      return result;
    };
  }
  var onExit = Module['onExit'];
  Module['onExit'] = function (status) {
    store();
    if (onExit) onExit(status);
  };

  Module['preRun'] = [].concat(Module['preRun'] || []);
  Module['preRun'].push(function () {
    var settings = Module['vintrelSettings'];
    for (var name in settings) ENV[name] = settings[name];
    FS.mkdir(STORED);
    FS.mount(IDBFS, {}, STORED);
    addRunDependency('vintrel-storage');
    FS.syncfs(true, function (error) {
      if (error) console.warn('vintrel: no browser storage for ' + STORED + ' (' + error + '); files last until the page closes');
      FS.chdir(STORED);
      watchWrites();
      removeRunDependency('vintrel-storage');
    });
  });
})();
