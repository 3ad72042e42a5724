#!/usr/bin/env python3
"""Prints the table of the rates web_rates measured natively and in the
browser: for each case the megapixels per second on both sides, their ratio
and whether both drew the same picture (the checksums of a fixed run agree).

usage: web_table.py [--check] [--native NATIVE.json ...] [--browser BROWSER.json ...]

Either side may be left out, or its file be missing or empty (that side was
not measured); a case one side skipped shows its reason. Several runs of one
side give its fastest rate of all, and must all draw the same picture. Exits
1 when a picture differs; with --check also when a case was not drawn on both
sides."""

import argparse
import json
import os
import sys


def load_runs(paths):
    """The runs of one side merged: each case's fastest run, the checksum
    "differs between runs" when the runs disagree."""
    runs = [d for d in (load(p) for p in paths or []) if d]
    if not runs:
        return None
    merged = dict(runs[0], cases=[], runs=len(runs))
    by_name = {}
    for run in runs:
        for entry in run["cases"]:
            best = by_name.get(entry["name"])
            if best is None:
                by_name[entry["name"]] = dict(entry)
                merged["cases"].append(by_name[entry["name"]])
                continue
            if best.get("checksum") != entry.get("checksum"):
                best["checksum"] = "differs between runs"
            if (entry.get("mpx_per_s") or 0) > (best.get("mpx_per_s") or 0):
                best.update({k: v for k, v in entry.items() if k != "checksum"})
    return merged


def load(path):
    if not path or not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    with open(path) as f:
        try:
            data = json.load(f)
        except json.JSONDecodeError as e:
            sys.exit(f"web_table: {path}: not the JSON web_rates prints ({e})")
    if data.get("program") != "web_rates" or not isinstance(data.get("cases"), list):
        sys.exit(f"web_table: {path}: not the output of web_rates")
    return data


def rate(entry):
    if entry is None:
        return "-"
    if "skipped" in entry:
        return "skipped"
    v = entry.get("mpx_per_s")
    if not v:
        return "-"
    return f"{v:.0f}" if v >= 100 else f"{v:.3g}"


def rows(native, browser):
    by_name = {}
    order = []
    for side, data in (("native", native), ("browser", browser)):
        for entry in (data or {}).get("cases", []):
            if entry["name"] not in by_name:
                by_name[entry["name"]] = {}
                order.append(entry["name"])
            by_name[entry["name"]][side] = entry
    out, differ, notes = [], [], []
    for name in order:
        n, b = by_name[name].get("native"), by_name[name].get("browser")
        ratio, same = "", ""
        if n and b and "checksum" in n and "checksum" in b:
            if n.get("mpx_per_s") and b.get("mpx_per_s"):
                ratio = f"{b['mpx_per_s'] / n['mpx_per_s']:.2f}"
            same = "yes" if n["checksum"] == b["checksum"] else "DIFFERENT"
            if same != "yes":
                differ.append(name)
        for side, e in (("native", n), ("browser", b)):
            if e and "skipped" in e:
                notes.append(f"{name}, {side}: skipped, {e['skipped']}")
        out.append([name, rate(n), rate(b), ratio, same])
    return out, differ, notes


def speedups(data, label):
    """The compiled sprite against draw_sprite and against its own
    interpreter, per depth, on one side."""
    rates = {e["name"]: e["mpx_per_s"] for e in data.get("cases", []) if e.get("mpx_per_s")}
    lines = []
    for depth in ("8bpp", "16bpp", "32bpp"):
        translated = rates.get(f"compiled_sprite {depth} 64x64")
        sprite = rates.get(f"draw_sprite {depth} 64x64")
        interpreted = rates.get(f"compiled_sprite_interpreted {depth} 64x64")
        parts = []
        if translated and sprite:
            parts.append(f"{translated / sprite:.2f}x draw_sprite")
        if translated and interpreted:
            parts.append(f"{translated / interpreted:.1f}x the interpreter")
        if interpreted and sprite and not translated:
            parts.append(f"interpreted {interpreted / sprite:.3f}x draw_sprite")
        if parts:
            lines.append(f"{depth} " + ", ".join(parts))
    return f"compiled sprite, {label}: " + "; ".join(lines) if lines else None


def main(argv):
    intro, usage_line, rest = __doc__.split("\n\n", 2)
    parser = argparse.ArgumentParser(description=intro, epilog=rest,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="fail unless every case was drawn on both sides")
    parser.add_argument("--native", action="append", help="web_rates output of the native build")
    parser.add_argument("--browser", action="append", help="web_rates output of the browser build (bench/web_run.py)")
    a = parser.parse_args(argv[1:])
    native, browser = load_runs(a.native), load_runs(a.browser)
    if native is None and browser is None:
        sys.exit("web_table: neither side was measured (no --native or --browser output)")
    table, differ, notes = rows(native, browser)
    if a.check:
        undrawn = [r[0] for r in table if len(r) < 5 or r[4] == ""]
        if undrawn:
            print("Not drawn on both sides: " + ", ".join(undrawn))
            return 1
    header = ["case", "native Mpx/s", "browser Mpx/s", "browser/native", "same picture"]
    right = [False, True, True, True, False]
    # One side only: its rates alone.
    keep = [0, 1, 2, 3, 4] if native and browser else [0, 1] if native else [0, 2]
    header, right = [header[i] for i in keep], [right[i] for i in keep]
    table = [[r[i] for i in keep] for r in table]
    widths = [max(len(header[i]), *(len(r[i]) for r in table)) for i in range(len(header))]

    def line(cells):
        return "| " + " | ".join(c.rjust(w) if r else c.ljust(w) for c, w, r in zip(cells, widths, right)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 1) + ":" if r else "-" * (w + 2) for w, r in zip(widths, right)) + "|")
    for r in table:
        print(line(r))
    print()
    clocks = []
    for label, data in (("native", native), ("browser", browser)):
        if data:
            clocks.append(f"{label} {data['clock']} clock")
    first = native or browser
    runs = max(d["runs"] for d in (native, browser) if d)
    reps = first["repetitions"]
    print("Fastest of %s repetition%s of at least %s ms each%s (%s)." % (
        reps, "" if reps == 1 else "s", first["min_ms"], f" in each of {runs} runs" if runs > 1 else "",
        ", ".join(clocks)))
    if browser and browser.get("browser"):
        print(f"Browser: {browser['browser']}, headless, the page in front.")
    for label, data in (("native", native), ("browser", browser)):
        if data:
            s = speedups(data, label)
            if s:
                print(s)
    for n in notes:
        print(n)
    unsteady = [f"{e['name']} ({label})" for label, data in (("native", native), ("browser", browser)) if data
                for e in data["cases"] if e.get("checksum") == "differs between runs"]
    if unsteady:
        print("Pictures differ between runs of one build: " + ", ".join(unsteady))
    if differ:
        print("Pictures differ between the two builds: " + ", ".join(differ))
    if unsteady or differ:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
