#!/usr/bin/env python3
"""Runs the web build of web_rates in headless Chromium and writes what it
printed (one JSON object) to OUT, or to standard output.

usage: web_run.py DIR [--out OUT] [--timeout SECONDS] [--chromium PATH] [OPTION=VALUE ...]

DIR holds web_rates.html, .js, .wasm and .worker.js. The files are served on
a free local port with the headers cross-origin isolation needs (threads
share memory); the page posts the output back. OPTION=VALUE pairs become the
page's URL parameters, i.e. the harness's options (repetitions=3 min-ms=5
only=blit). The page runs in the foreground of a headless browser, whose
timers and workers are not throttled there."""

import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

PAGE = "web_rates.html"


def make_handler(root, results):
    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                          ".wasm": "application/wasm", ".js": "text/javascript"}

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def end_headers(self):
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

        def do_POST(self):
            if self.path != "/result":
                self.send_error(404)
                return
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(min(length, 1 << 22))
            self.send_response(204)
            self.end_headers()
            results.append(body)

        def log_message(self, *args):
            pass

    return Handler


def find_chromium(given):
    for name in ([given] if given else ["chromium", "chromium-browser", "google-chrome"]):
        path = shutil.which(name)
        if path:
            return path
    return None


def browser_version(browser):
    try:
        return subprocess.run([browser, "--version"], capture_output=True, text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        return os.path.basename(browser)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1].split("\n\n", 1)[1])
    parser.add_argument("dir", help="folder of the web build of web_rates")
    parser.add_argument("--out", help="file for the JSON (written beside, then renamed over)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds to wait for the result (600)")
    parser.add_argument("--chromium", help="browser program (default: chromium on the PATH)")
    parser.add_argument("options", nargs="*", metavar="OPTION=VALUE")
    a = parser.parse_intermixed_args()

    if not os.path.isfile(os.path.join(a.dir, PAGE)) or not os.path.isfile(os.path.join(a.dir, "web_rates.js")):
        sys.exit(f"web_run: {a.dir}: no {PAGE} and web_rates.js there (build the web benchmark first)")
    browser = find_chromium(a.chromium)
    if not browser:
        sys.exit("web_run: no chromium found (scripts/install-deps installs it)")
    query = {"report": "1"}
    for pair in a.options:
        name, sep, value = pair.partition("=")
        if not sep or name not in ("repetitions", "min-ms", "only"):
            sys.exit(f"web_run: '{pair}': expected repetitions=N, min-ms=MS or only=TEXT")
        query[name] = value

    results = []
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(os.path.abspath(a.dir), results))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/{PAGE}?" + urllib.parse.urlencode(query)

    profile = tempfile.mkdtemp(prefix="web_rates-chromium-")
    command = [browser, "--headless=new", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
               "--disable-gpu", "--disable-dev-shm-usage", "--disable-extensions",
               "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
               "--disable-backgrounding-occluded-windows", "--enable-logging=stderr", "--v=0",
               f"--user-data-dir={profile}", url]
    log = tempfile.TemporaryFile()
    proc = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        waited = 0.0
        while not results and waited < a.timeout:
            if proc.poll() is not None:
                break
            threading.Event().wait(0.2)
            waited += 0.2
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

    log.seek(0)
    # The page's console lines and the browser's errors, without the noise of
    # a machine that has no desktop bus.
    console = "\n".join([line for line in log.read().decode(errors="replace").splitlines()
                         if "CONSOLE" in line or ("ERROR" in line and "dbus" not in line)][-20:])
    if not results:
        why = "the browser ended" if waited < a.timeout else f"{a.timeout:g} s passed"
        sys.exit(f"web_run: no result from {url}: {why}\n{console}")
    reply = json.loads(results[0])
    if reply.get("status") != 0:
        sys.exit(f"web_run: the page reports failure ({reply.get('status')}):\n{reply.get('output', '')}\n{console}")
    output = reply["output"]
    try:
        result = json.loads(output)
    except json.JSONDecodeError as e:
        sys.exit(f"web_run: the page printed no well-formed JSON ({e}):\n{output}")
    result["browser"] = browser_version(browser)
    text = json.dumps(result, indent=1)
    if a.out:
        tmp = a.out + ".tmp"
        with open(tmp, "w") as f:
            f.write(text + "\n")
        os.replace(tmp, a.out)
    else:
        print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
