#!/usr/bin/env python3
"""Runs the browser build of web_rates in headless Chromium and writes what it
printed (one JSON object, with the browser's version added) to OUT, or to
standard output.

usage: web_run.py DIR [--out OUT] [--timeout SECONDS] [OPTION=VALUE ...]

DIR holds web_rates.html, .js, .wasm and .worker.js (build-web/bench). The
page is opened by tests/web/run-in-chromium, which serves DIR with the
headers cross-origin isolation needs (the program's threads share memory)
and keeps the page in the foreground of a headless browser, whose timers and
workers are not throttled there. OPTION=VALUE pairs become the page's URL
parameters, i.e. the harness's options (repetitions=3 min-ms=5 only=blit).
CHROMIUM=path selects the browser."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(HERE, "..", "tests", "web", "run-in-chromium")
PAGE = "web_rates.html"
OPTIONS = ("repetitions", "min-ms", "only")


def browser_version():
    browser = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        return "Chromium"
    try:
        return subprocess.run([browser, "--version"], capture_output=True, text=True, timeout=60).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        return os.path.basename(browser)


def main():
    intro, usage_line, rest = __doc__.split("\n\n", 2)
    parser = argparse.ArgumentParser(description=intro, epilog=rest,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dir", help="folder of the browser build of web_rates")
    parser.add_argument("--out", help="file for the JSON (written beside, then renamed over)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds to wait for the result (600)")
    parser.add_argument("options", nargs="*", metavar="OPTION=VALUE")
    a = parser.parse_intermixed_args()

    for name in (PAGE, "web_rates.js", "web_rates.wasm"):
        if not os.path.isfile(os.path.join(a.dir, name)):
            sys.exit(f"web_run: {a.dir}: no {name} there (make bench-web builds it)")
    query = {}
    for pair in a.options:
        name, sep, value = pair.partition("=")
        if not sep or name not in OPTIONS:
            sys.exit(f"web_run: '{pair}': expected repetitions=N, min-ms=MS or only=TEXT")
        query[name] = value
    page = PAGE + ("?" + urllib.parse.urlencode(query) if query else "")

    command = ["node", DRIVER, a.dir, page, "--until", "window.webRates && webRates.done", "--eval", "webRates",
               "--timeout", f"{a.timeout:g}"]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"web_run: {page} in {a.dir} did not finish:\n{run.stderr.strip()}")
    reply = json.loads(run.stdout)
    if reply.get("status") != 0:
        sys.exit(f"web_run: the page reports failure ({reply.get('status')}):\n"
                 + "\n".join([reply.get("output", "")] + reply.get("errors", [])))
    try:
        result = json.loads(reply["output"])
    except json.JSONDecodeError as e:
        sys.exit(f"web_run: the page printed no well-formed JSON ({e}):\n{reply['output']}")
    result["browser"] = browser_version()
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
