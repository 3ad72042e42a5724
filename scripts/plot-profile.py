#!/usr/bin/env python3
"""Plots a profile log of the test program: calls per second per routine as
horizontal bars (gnuplot, PNG), with an earlier log's rates beside them.

    plot-profile.py LOG OUT.png [PREVIOUS_LOG]
"""
import os
import re
import subprocess
import sys
import tempfile

RATE = re.compile(r"^    (.+?)\s+- (\d+|N/A)$")


def read_rates(path):
    """(routine, rate or None) in the log's order; the routine is prefixed
    with its drawing mode or result set."""
    rates = []
    section = ""
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.endswith(":") and not line.startswith(" "):
                section = (line[:-1].replace(" results", "").replace("DRAW_MODE_", "")
                           .replace("Other functions", "").strip())
                continue
            m = RATE.match(line)
            if m:
                name = m.group(1).strip()
                label = f"{section} {name}".strip()
                rates.append((label, None if m.group(2) == "N/A" else int(m.group(2))))
    return rates


def gnuplot_text(text):
    return text.replace("\\", "\\\\").replace('"', '\\"').replace("_", "\\\\_")


def main(argv):
    if len(argv) not in (3, 4) or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) > 1 and argv[1] in ("-h", "--help") else 2
    log, out = argv[1], argv[2]
    previous = argv[3] if len(argv) == 4 else None
    try:
        new = read_rates(log)
        old = dict(read_rates(previous)) if previous else {}
    except OSError as e:
        print(f"plot-profile: cannot read {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    if not new:
        print(f"plot-profile: {log} holds no rates (not a profile log?)", file=sys.stderr)
        return 1
    folder = os.path.dirname(os.path.abspath(out))
    with tempfile.NamedTemporaryFile("w", dir=folder, suffix=".dat", delete=False) as data:
        for label, rate in new:
            before = old.get(label)
            data.write('"%s" %s %s\n' % (gnuplot_text(label), rate if rate is not None else 0,
                                         before if before is not None else 0))
        data_path = data.name
    # Written beside the old picture, which it replaces only when complete.
    temp_png = out + ".part"
    height = max(300, 14 * len(new) + 80)
    columns = "using 2:0:(0):2:($0-0.4):($0+0.4)" if not previous else "using 2:0:(0):2:($0-0.4):($0)"
    script = f"""
set terminal pngcairo size 900,{height} font ",8" noenhanced
set output "{temp_png}"
set title "{gnuplot_text(os.path.basename(log))}: calls per second"
set style fill solid 0.8
set ytics scale 0
set yrange [-1:{len(new)}] reverse
set xrange [0:*]
set grid xtics
set key top outside horizontal
set ytics font ",7"
plot "{data_path}" {columns}:ytic(1) with boxxyerror title "this run" lc rgb "#3060c0" \
""" + ("" if not previous else f""", \
     "{data_path}" using 3:0:(0):3:($0):($0+0.4) with boxxyerror title "{gnuplot_text(os.path.basename(previous))}" lc rgb "#c0a030"
""")
    try:
        result = subprocess.run(["gnuplot"], input=script, text=True, capture_output=True)
    except FileNotFoundError:
        os.unlink(data_path)
        print("plot-profile: gnuplot is missing (scripts/install-deps installs gnuplot-nox)", file=sys.stderr)
        return 1
    os.unlink(data_path)
    if result.returncode != 0 or not os.path.exists(temp_png):
        if os.path.exists(temp_png):
            os.unlink(temp_png)
        print(f"plot-profile: gnuplot failed: {result.stderr.strip()}", file=sys.stderr)
        return 1
    os.replace(temp_png, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
