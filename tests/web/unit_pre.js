// Node 18 and later have fetch(), which this emscripten's start-up code
// would take for a browser's and use to load the .wasm by URL: hide it, so
// that the file is read from disk.
var fetch = undefined;
