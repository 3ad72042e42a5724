#!/usr/bin/env python3
"""Prints the side-by-side table from the JSON output of the bench_peers*
programs: for each case, our rate, the peer's rate and the ratio, and the
memset/memcpy ceiling for the same bytes.

Case names are "<family>/<variant>/<size>/<who>.<routine>" (see peers.h); each
of our routines is paired with every peer of its group. Rates come from the
fastest repetition's CPU time and the per-iteration counters."""

import json
import sys

NOISE = 0.95


def load(paths):
    cases = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "fastest":
                continue
            parts = b.get("run_name", b["name"]).split("/")
            if len(parts) < 4 or "." not in parts[3]:
                continue
            group = tuple(parts[:3])
            who, routine = parts[3].split(".", 1)
            entry = {"who": who, "routine": routine}
            if b.get("error_occurred"):
                entry["error"] = b.get("error_message", "error")
            else:
                scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
                t = b["cpu_time"] * scale
                entry["calls"] = b["calls"] / t
                entry["mpx"] = b["pixels"] / t / 1e6
                entry["gbs"] = b["bytes"] / t / 1e9
            cases.setdefault(group, {})[(who, routine)] = entry
    return cases


FAMILIES = ["fill", "blit", "sprite", "stretch", "rotate", "convert", "hline", "vline", "line", "putpixel", "getpixel"]
ROUTINES = ["rectfill", "clear", "blit", "masked_blit", "draw_sprite", "draw_rle_sprite", "draw_compiled_sprite",
            "stretch_blit", "rotate_sprite"]


def number(text):
    digits = "".join(c if c.isdigit() else " " for c in text).split()
    return [int(d) for d in digits]


def group_key(group):
    family, variant, size = group
    rank = FAMILIES.index(family) if family in FAMILIES else len(FAMILIES)
    area = 1
    for n in number(size):
        area *= n
    return (rank, number(variant), area)


def routine_key(entry):
    r = entry["routine"]
    return (ROUTINES.index(r) if r in ROUTINES else len(ROUTINES), r)


def si(v):
    for limit, suffix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if v >= limit:
            return f"{v / limit:.3g}{suffix}"
    return f"{v:.3g}"


def mpx(v):
    return f"{v:.0f}" if v >= 100 else f"{v:.3g}"


def rows(cases):
    out = []
    slower = []
    # Families in a fixed order, then by depth and size; runs were interleaved,
    # so the order of the files says nothing.
    for group in sorted(cases, key=group_key):
        entries = cases[group]
        ours = sorted((e for e in entries.values() if e["who"] == "vintrel"), key=routine_key)
        peers = sorted((e for e in entries.values() if e["who"] == "peer"), key=lambda e: e["routine"])
        ceiling = next((e for e in entries.values() if e["who"] == "ceiling"), None)
        title = " ".join(group)
        for o in ours:
            for p in peers:
                row = [title, o["routine"]]
                if "error" in o:
                    row += ["error: " + o["error"], "", p["routine"], "", ""]
                else:
                    row += [si(o["calls"]), mpx(o["mpx"]), p["routine"]]
                    if "error" in p:
                        row += ["error: " + p["error"], ""]
                    else:
                        ratio = o["mpx"] / p["mpx"]
                        # Within 5 % is measurement noise on a shared machine.
                        mark = "" if ratio >= NOISE else " slower"
                        row += [mpx(p["mpx"]), f"{ratio:.2f}{mark}"]
                        if mark:
                            slower.append((title, o["routine"], p["routine"], ratio))
                if ceiling and "error" not in ceiling and "error" not in o:
                    row += [f"{ceiling['routine']} {ceiling['gbs']:.1f}", f"{o['gbs'] / ceiling['gbs']:.2f}"]
                else:
                    row += ["", ""]
                out.append(row)
    return out, slower


def table(rows_):
    head = ["case", "ours", "calls/s", "Mpx/s", "peer", "peer Mpx/s", "ours/peer", "ceiling GB/s", "ours/ceiling"]
    right = {2, 3, 5, 6, 7, 8}
    widths = [max(len(r[i]) for r in rows_ + [head]) for i in range(len(head))]

    def line(cells):
        return "| " + " | ".join(c.rjust(w) if i in right else c.ljust(w) for i, (c, w) in enumerate(zip(cells, widths))) + " |"

    sep = "|" + "|".join(("-" * (w + 1) + ":") if i in right else ("-" * (w + 2)) for i, w in enumerate(widths)) + "|"
    return "\n".join([line(head), sep] + [line(r) for r in rows_])


def main():
    if len(sys.argv) < 2:
        print("usage: table.py results.json...", file=sys.stderr)
        return 2
    cases = load(sys.argv[1:])
    if not cases:
        print("table.py: no side-by-side results found", file=sys.stderr)
        return 1
    r, slower = rows(cases)
    print(table(r))
    print()
    print("ours/peer: our pixel rate over the peer's (above 1: we are faster). ours/ceiling: our bytes written")
    print("per second over memset/memcpy of the same rows. Rates from the fastest of the repetitions;")
    print(f"'slower' marks ratios below {NOISE} (closer ratios are within the noise of a shared machine).")
    if slower:
        print()
        print(f"{len(slower)} pairings where we are slower (reasons in README.md, Benchmarks):")
        for title, o, p, ratio in slower:
            print(f"  {title}: {o} vs {p}: {ratio:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
