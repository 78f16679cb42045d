#!/usr/bin/env python3
"""Plots a replications table (the CSV of --csv) as PNG and SVG.

    plot_replications.py TABLE.csv OUTPUT_STEM [--width PX] [--height PX] [--title TEXT]

writes OUTPUT_STEM.png and OUTPUT_STEM.svg. Figures named <name>_<number>
(beers_0 .. beers_10) are drawn together as bars, one per number, with their
95% intervals as error bars; every other figure gets a panel of its own with
its mean and interval. Exit status: 0 done, 2 bad arguments or an unusable
table, 3 matplotlib missing.
"""

import argparse
import csv
import re
import sys


def read_table(path):
    with open(path, newline="", encoding="utf-8") as file:
        rows = list(csv.DictReader(file))
    wanted = {"figure", "n", "mean", "ci95_low", "ci95_high"}
    if not rows or not wanted.issubset(rows[0].keys()):
        raise ValueError(f"{path}: not a replications table (columns {', '.join(sorted(wanted))} needed)")
    table = []
    for row in rows:
        table.append({
            "figure": row["figure"],
            "mean": float(row["mean"]),
            "low": float(row["ci95_low"]),
            "high": float(row["ci95_high"]),
        })
    return table


def split_groups(table):
    """The figures named <prefix>_<k> with a shared prefix, and the others."""
    numbered = {}
    for row in table:
        match = re.fullmatch(r"(.+)_(\d+)", row["figure"])
        if match:
            numbered.setdefault(match.group(1), []).append((int(match.group(2)), row))
    groups = {prefix: sorted(cells) for prefix, cells in numbered.items() if len(cells) > 1}
    grouped = {id(row) for cells in groups.values() for _, row in cells}
    singles = [row for row in table if id(row) not in grouped]
    return groups, singles


def error_bars(rows):
    # A missing interval (one replication) is drawn as none.
    low = [max(0.0, r["mean"] - r["low"]) if r["low"] == r["low"] else 0.0 for r in rows]
    high = [max(0.0, r["high"] - r["mean"]) if r["high"] == r["high"] else 0.0 for r in rows]
    return [low, high]


def plot(table, stem, width, height, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    groups, singles = split_groups(table)
    panels = len(groups) + len(singles)
    dpi = 100
    figure, axes = plt.subplots(1, panels, figsize=(width / dpi, height / dpi), dpi=dpi,
                                gridspec_kw={"width_ratios": [4] * len(groups) + [1] * len(singles)},
                                squeeze=False)
    axes = axes[0]
    for axis, (prefix, cells) in zip(axes, groups.items()):
        rows = [row for _, row in cells]
        axis.bar([k for k, _ in cells], [r["mean"] for r in rows], yerr=error_bars(rows), capsize=3,
                 color="#4c72b0")
        axis.set_xticks([k for k, _ in cells])
        axis.set_xlabel(prefix)
        axis.set_ylabel("mean with 95% interval")
    for axis, row in zip(axes[len(groups):], singles):
        axis.errorbar([0], [row["mean"]], yerr=error_bars([row]), fmt="o", capsize=6, color="#dd8452")
        axis.set_xticks([])
        axis.set_xlabel(row["figure"])
    if title:
        figure.suptitle(title)
    figure.tight_layout()
    # The size is fixed by figsize and dpi; no tight bounding box, which would change it.
    figure.savefig(f"{stem}.png", dpi=dpi)
    figure.savefig(f"{stem}.svg")
    plt.close(figure)


def main(argv):
    parser = argparse.ArgumentParser(description="Plot a replications table as PNG and SVG.")
    parser.add_argument("table", help="the table as CSV (--csv of a replications run)")
    parser.add_argument("stem", help="output path without extension")
    parser.add_argument("--width", type=int, default=1200, help="pixels (default 1200)")
    parser.add_argument("--height", type=int, default=500, help="pixels (default 500)")
    parser.add_argument("--title", default="")
    arguments = parser.parse_args(argv)
    if not 100 <= arguments.width <= 10000 or not 100 <= arguments.height <= 10000:
        parser.error("--width and --height must be from 100 to 10000")
    try:
        table = read_table(arguments.table)
    except (OSError, ValueError, KeyError) as error:
        print(f"plot_replications: {error}", file=sys.stderr)
        return 2
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("plot_replications: matplotlib is missing (Debian: python3-matplotlib)", file=sys.stderr)
        return 3
    try:
        plot(table, arguments.stem, arguments.width, arguments.height, arguments.title)
    except OSError as error:
        print(f"plot_replications: cannot write the plot: {error}", file=sys.stderr)
        return 70
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
