#!/usr/bin/env python3
"""Prints the VESA table from bench_vesa's JSON output: for each routine and
depth, the time per call on a memory bitmap, on a memory bitmap with the
banked screen's row pitch, on the linear frame buffer and on the banked
window, each with its ratio to the memory bitmap, and the bank switches per
call of the banked one; then the cost of one bank switch, made by a row
function and made by code that uses the window itself. Case names are
"<routine>/<depth>/<target>"."""

import json
import sys


def main(path):
    with open(path) as f:
        data = json.load(f)
    cases = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "fastest":
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
        us = b["cpu_time"] * scale
        best = cases.get(name)
        if best is None or us < best[0]:
            cases[name] = (us, b.get("bank_switches", 0.0))
    targets = ("memory", "memory_pitch", "linear", "banked")
    print("| 640x480 | memory bitmap | memory, screen's row pitch | linear screen | banked screen "
          "| bank switches per call |")
    print("|---|--:|--:|--:|--:|--:|")
    for routine in ["rectfill", "rectfill_band", "blit", "draw_sprite"]:
        for depth in ["8", "32"]:
            row = [cases.get("/".join([routine, depth, t])) for t in targets]
            if not row[0]:
                continue
            memory = row[0][0]
            cells = ["%.2f µs" % memory]
            for entry in row[1:]:
                cells.append("%.2f µs (x%.2f)" % (entry[0], entry[0] / memory) if entry else "-")
            switches = "%.1f" % row[-1][1] if row[-1] else "-"
            print("| %s, %s bits | %s | %s |" % (routine, depth, " | ".join(cells), switches))
    if "bank_switch" in cases:
        print()
        print("One bank switch by a row function (drawn through the window's view): %.3f µs"
              % (cases["bank_switch"][0] / 2))
    if "bank_switch_remapped" in cases:
        print("One bank switch by code that uses the window at 0xA0000 (the window re-mapped): %.2f µs"
              % (cases["bank_switch_remapped"][0] / 2))


if __name__ == "__main__":
    main(sys.argv[1])
