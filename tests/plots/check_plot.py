#!/usr/bin/env python3
"""Runs the plot script on a replications table and checks its two files.

    check_plot.py PLOT_SCRIPT TABLE.csv WORK_DIR

The PNG must be a PNG of 900 x 400 pixels (read from its IHDR chunk), the
SVG an SVG document of 900 x 400 points (72 per inch: 648 x 288 pt). A bad
table must be refused with status 2. Exits 77 (skipped) only when matplotlib
is missing.
"""

import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

WIDTH, HEIGHT = 900, 400


def fail(message):
    print(f"check_plot: {message}", file=sys.stderr)
    sys.exit(1)


def main(script, table, work):
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("check_plot: skipped, matplotlib is missing (Debian: python3-matplotlib)")
        return 77
    os.makedirs(work, exist_ok=True)
    stem = os.path.join(work, "replications")
    for extension in ("png", "svg"):
        if os.path.exists(f"{stem}.{extension}"):
            os.remove(f"{stem}.{extension}")
    run = subprocess.run([sys.executable, script, table, stem, "--width", str(WIDTH), "--height", str(HEIGHT)],
                         capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"the plot script ended with status {run.returncode}: {run.stderr}")

    with open(f"{stem}.png", "rb") as file:
        header = file.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        fail("replications.png is not a PNG file")
    width, height = struct.unpack(">II", header[16:24])
    if (width, height) != (WIDTH, HEIGHT):
        fail(f"replications.png is {width} x {height}, expected {WIDTH} x {HEIGHT}")

    root = ElementTree.parse(f"{stem}.svg").getroot()
    if root.tag != "{http://www.w3.org/2000/svg}svg":
        fail(f"replications.svg is not an SVG document (root {root.tag})")
    expected = (f"{WIDTH * 72 / 100:g}pt", f"{HEIGHT * 72 / 100:g}pt")
    if (root.get("width"), root.get("height")) != expected:
        fail(f"replications.svg is {root.get('width')} x {root.get('height')}, expected {expected}")
    if len(list(root.iter("{http://www.w3.org/2000/svg}path"))) < 10:
        fail("replications.svg draws almost nothing")

    bad = os.path.join(work, "not_a_table.csv")
    with open(bad, "w", encoding="utf-8") as file:
        file.write("a,b\n1,2\n")
    run = subprocess.run([sys.executable, script, bad, stem], capture_output=True, text=True)
    if run.returncode != 2 or "not a replications table" not in run.stderr:
        fail(f"a bad table gave status {run.returncode}: {run.stderr}")
    print("check_plot: PNG and SVG of the expected size")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print("usage: check_plot.py PLOT_SCRIPT TABLE.csv WORK_DIR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
