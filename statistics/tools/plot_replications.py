#!/usr/bin/env python3
"""Plots a replications table (the CSV of --csv or the JSON of --json) as PNG and SVG.

    plot_replications.py TABLE.csv|TABLE.json OUTPUT_STEM [--width PX] [--height PX] [--title TEXT]

writes OUTPUT_STEM.png and OUTPUT_STEM.svg. Figures named <name>_<number>
(beers_0 .. beers_10) are drawn together as bars, one per number, with their
confidence intervals as error bars; every other figure gets a panel of its own
with its mean and interval. The title (by default the table's file name) sits
above a line with the number of replications and the confidence level, read
from the table.

The panels fill rows of --width pixels; a table with more figures than one
row holds gets more rows, each --height pixels high, so a label never has less
room than in a small table, and a long figure name is wrapped under its
panel. The SVG keeps its texts as text.

The table is read as untrusted input: a file that is not a replications table
is refused, never half plotted, and so is a table that names a figure twice
(its panels could not be told apart). Names and titles are drawn as they are
written (a $ is a dollar sign, not the start of a formula; a control
character is shown as \\xNN). A figure whose mean is not a number (the JSON
table's null: a figure that was not-a-number or infinite) gets a panel that
says so; an infinite number in a CSV table is refused. A byte order mark
before the table (a spreadsheet's) is taken.

Exit status: 0 done, 2 bad arguments or an unusable table, 3 matplotlib
missing, 70 the plot could not be written.
"""

import argparse
import csv
import json
import math
import os
import re
import sys
import textwrap

# At most this many figures: a larger table is not one to read as a picture.
MAX_FIGURES = 2000
# The narrowest a panel of one figure may be, in pixels; a group of numbered
# figures takes GROUP_UNITS such widths.
UNIT_PIXELS = 150
GROUP_UNITS = 4
DPI = 100


class TableError(ValueError):
    pass


def number(value, what):
    """A number of the table: a float, or NaN for an empty or null interval."""
    if value is None or (isinstance(value, str) and value.strip().lower() in ("", "nan", "null")):
        return math.nan
    if isinstance(value, bool):
        raise TableError(f"{what} is not a number: {value!r}")
    try:
        result = float(value)
    except (TypeError, ValueError):
        raise TableError(f"{what} is not a number: {value!r}") from None
    if math.isinf(result):
        raise TableError(f"{what} is infinite")
    return result


def level_of(columns):
    """The confidence level of the interval columns ci<L>_low/ci<L>_high."""
    levels = {match.group(1) for match in (re.fullmatch(r"ci(\d{1,2})_(low|high)", c) for c in columns) if match}
    if len(levels) != 1:
        raise TableError("not a replications table (one pair of columns ci<level>_low, ci<level>_high needed)")
    level = levels.pop()
    if not {f"ci{level}_low", f"ci{level}_high"}.issubset(columns):
        raise TableError(f"not a replications table (ci{level}_low and ci{level}_high needed)")
    return int(level)


def read_rows(records, path):
    """Table rows from dictionaries with the columns of the CSV."""
    if not records:
        raise TableError(f"{path}: not a replications table (no figures)")
    if len(records) > MAX_FIGURES:
        raise TableError(f"{path}: {len(records)} figures, more than the {MAX_FIGURES} a plot can show")
    columns = set(records[0].keys())
    if not {"figure", "n", "mean"}.issubset(columns):
        raise TableError(f"{path}: not a replications table (columns figure, n, mean, ci<level>_low, "
                         "ci<level>_high needed)")
    level = level_of(columns)
    table = []
    names = set()
    for index, record in enumerate(records, start=1):
        name = record.get("figure")
        if not isinstance(name, str) or not name:
            raise TableError(f"{path}: figure {index} has no name")
        if name in names:
            raise TableError(f"{path}: figure {index} is named {name!r}, as an earlier one is")
        names.add(name)
        count = number(record.get("n"), f"{path}: n of {name!r}")
        if not count >= 0 or count != int(count):
            raise TableError(f"{path}: n of {name!r} is not a count: {record.get('n')!r}")
        table.append({
            "figure": name,
            "n": int(count),
            "mean": number(record.get("mean"), f"{path}: mean of {name!r}"),
            "low": number(record.get(f"ci{level}_low"), f"{path}: ci{level}_low of {name!r}"),
            "high": number(record.get(f"ci{level}_high"), f"{path}: ci{level}_high of {name!r}"),
        })
    return table, level


def read_csv(path, text):
    # The csv module reads quoted fields (commas, quotes and line breaks in
    # a figure's name) as the table writes them.
    reader = csv.DictReader(text.splitlines(keepends=True), strict=True)
    try:
        records = list(reader)
    except csv.Error as error:
        raise TableError(f"{path}: not a CSV table: {error}") from None
    if reader.fieldnames is None:
        raise TableError(f"{path}: not a replications table (empty)")
    for index, record in enumerate(records, start=2):
        if None in record or any(value is None for value in record.values()):
            raise TableError(f"{path}: row {index} has not as many fields as the header")
    table, level = read_rows(records, path)
    return table, level, None


def read_json(path, text):
    try:
        document = json.loads(text)
    except (json.JSONDecodeError, RecursionError) as error:
        raise TableError(f"{path}: not JSON: {error}") from None
    if not isinstance(document, dict) or not isinstance(document.get("figures"), list):
        raise TableError(f"{path}: not a replications table (an object with a list \"figures\" needed)")
    records = []
    for index, figure in enumerate(document["figures"], start=1):
        if not isinstance(figure, dict):
            raise TableError(f"{path}: figure {index} is not an object")
        for key, value in figure.items():
            if key != "name" and not (value is None or isinstance(value, (int, float)) and not isinstance(value, bool)):
                raise TableError(f"{path}: {key} of figure {index} is not a number: {value!r}")
        record = dict(figure)
        record["figure"] = record.pop("name", None)
        records.append(record)
    table, level = read_rows(records, path)
    replications = document.get("replications")
    if replications is not None:
        replications = number(replications, f"{path}: replications")
        if not replications >= 0 or replications != int(replications):
            raise TableError(f"{path}: replications is not a count")
        replications = int(replications)
    return table, level, replications


def read_table(path):
    """(rows, confidence level, replications or None) of a CSV or JSON table."""
    # utf-8-sig: a table saved by a spreadsheet starts with a byte order mark.
    with open(path, encoding="utf-8-sig", newline="") as file:
        text = file.read()
    if path.lower().endswith(".json") or text.lstrip().startswith(("{", "[")):
        return read_json(path, text)
    return read_csv(path, text)


def replications_text(table, replications, level):
    counts = sorted({row["n"] for row in table})
    if replications is None:
        replications = counts[-1]
    text = f"{replications} replication{'s' if replications != 1 else ''}"
    if len(counts) > 1:
        text += f" (figures of {counts[0]} to {counts[-1]})"
    return f"{text}, {level}% confidence intervals of the mean"


def split_groups(table):
    """The figures named <prefix>_<k> with a shared prefix, and the others."""
    numbered = {}
    for row in table:
        match = re.fullmatch(r"(.+)_(\d{1,9})", row["figure"], flags=re.S)
        if match:
            numbered.setdefault(match.group(1), []).append((int(match.group(2)), row))
    groups = {prefix: sorted(cells, key=lambda cell: cell[0]) for prefix, cells in numbered.items() if len(cells) > 1}
    grouped = {id(row) for cells in groups.values() for _, row in cells}
    singles = [row for row in table if id(row) not in grouped]
    return groups, singles


def layout(groups, singles, width):
    """Rows of panels: (kind, content, units) each, at most `width` wide."""
    per_row = max(1, width // UNIT_PIXELS)
    group_units = min(GROUP_UNITS, per_row)
    panels = [("group", item, group_units) for item in groups.items()] + [("single", row, 1) for row in singles]
    rows = []
    current = []
    used = 0
    for panel in panels:
        if current and used + panel[2] > per_row:
            rows.append(current)
            current, used = [], 0
        current.append(panel)
        used += panel[2]
    if current:
        rows.append(current)
    return rows, per_row


def error_bars(rows):
    # A missing interval (one replication) is drawn as none.
    low = [max(0.0, r["mean"] - r["low"]) if not math.isnan(r["low"]) and not math.isnan(r["mean"]) else 0.0
           for r in rows]
    high = [max(0.0, r["high"] - r["mean"]) if not math.isnan(r["high"]) and not math.isnan(r["mean"]) else 0.0
            for r in rows]
    return [low, high]


def shown(text):
    """A line of text as it is drawn: control characters as \\xNN."""
    return "".join(f"\\x{ord(c):02x}" if ord(c) < 32 or ord(c) == 127 else c for c in text)


def literal(text):
    """A text that matplotlib draws as written: a $ would start a formula (and
    one that does not parse ends the drawing)."""
    return text.replace("$", r"\$")


def wrapped(text, pixels, font_pixels=7):
    """A label broken into lines that fit `pixels` (at most four lines), drawn
    as written."""
    columns = max(6, int(pixels // font_pixels))
    lines = []
    for paragraph in text.split("\n"):
        lines += textwrap.wrap(shown(paragraph), columns, break_long_words=True, break_on_hyphens=False) or [""]
    if len(lines) > 4:
        lines = lines[:3] + [lines[3][: columns - 1] + "\u2026"]
    return literal("\n".join(lines))


def say_no_value(axis):
    """A panel of a mean that is not a number: it says so, with no axis."""
    axis.text(0.5, 0.5, "no value\n(not a number)", transform=axis.transAxes, ha="center", va="center",
              fontsize=9, color="#777777")
    axis.set_yticks([])


def build_figure(table, level, replications, width, height, title):
    """The matplotlib figure of a table (for the script, and for its test)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    groups, singles = split_groups(table)
    rows, _ = layout(groups, singles, width)
    total_height = height * len(rows)
    # Constrained layout keeps labels, tick labels and the title clear of
    # each other at any number of rows.
    figure = plt.figure(figsize=(width / DPI, total_height / DPI), dpi=DPI, layout="constrained")
    # As many columns as the fullest row needs: a small table fills the width.
    columns = max(sum(units for _, _, units in panels) for panels in rows)
    grid = figure.add_gridspec(len(rows), columns)
    unit_width = width / columns
    interval = f"mean with {level}% interval"
    for row_index, panels in enumerate(rows):
        column = 0
        for kind, content, units in panels:
            axis = figure.add_subplot(grid[row_index, column:column + units])
            column += units
            if kind == "group":
                prefix, cells = content
                cell_rows = [row for _, row in cells]
                positions = list(range(len(cells)))
                if all(math.isnan(r["mean"]) for r in cell_rows):
                    say_no_value(axis)
                else:
                    # A bar whose mean is not a number is marked, not drawn.
                    drawn = [i for i, r in enumerate(cell_rows) if not math.isnan(r["mean"])]
                    axis.bar([positions[i] for i in drawn], [cell_rows[i]["mean"] for i in drawn],
                             yerr=error_bars([cell_rows[i] for i in drawn]), capsize=3, color="#4c72b0")
                    for i in set(range(len(cell_rows))) - set(drawn):
                        axis.text(positions[i], 0.02, "no value", transform=axis.get_xaxis_transform(),
                                  rotation=90, ha="center", va="bottom", fontsize=7, color="#777777")
                axis.set_xticks(positions)
                # Every number has its place, with a bar or without.
                axis.set_xlim(-0.6, len(cells) - 0.4)
                labels = [str(k) for k, _ in cells]
                # Numbers turn upright once they would touch.
                longest = max(len(label) for label in labels)
                crowded = len(labels) * (longest * 7 + 6) > units * unit_width * 0.8
                axis.set_xticklabels(labels, rotation=90 if crowded else 0, fontsize=8 if crowded else None)
                axis.set_xlabel(wrapped(prefix, units * unit_width * 0.9))
                axis.set_ylabel(interval)
            else:
                if math.isnan(content["mean"]):
                    say_no_value(axis)
                else:
                    axis.errorbar([0], [content["mean"]], yerr=error_bars([content]), fmt="o", capsize=6,
                                  color="#dd8452")
                axis.set_xticks([])
                axis.set_xlabel(wrapped(content["figure"], unit_width * 0.75, 7.5), fontsize=9)
                axis.tick_params(axis="y", labelsize=8)
            axis.yaxis.get_offset_text().set_fontsize(7)
    heading = f"{wrapped(title, width * 0.9, 9)}\n{literal(replications_text(table, replications, level))}"
    figure.suptitle(heading, fontsize=11)
    return figure


def plot(table, level, replications, stem, width, height, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    # Texts stay texts in the SVG: selectable, searchable, and smaller.
    matplotlib.rcParams["svg.fonttype"] = "none"
    figure = build_figure(table, level, replications, width, height, title)
    try:
        # The size is fixed by figsize and dpi; no tight bounding box, which would change it.
        figure.savefig(f"{stem}.png", dpi=DPI)
        figure.savefig(f"{stem}.svg")
    finally:
        plt.close(figure)


def main(argv):
    parser = argparse.ArgumentParser(description="Plot a replications table (CSV or JSON) as PNG and SVG.")
    parser.add_argument("table", help="the table as CSV (--csv of a replications run) or JSON (--json)")
    parser.add_argument("stem", help="output path without extension")
    parser.add_argument("--width", type=int, default=1200, help="pixels (default 1200)")
    parser.add_argument("--height", type=int, default=500,
                        help="pixels of each row of panels (default 500); a large table has several rows")
    parser.add_argument("--title", default=None, help="the title (default: the table's file name)")
    arguments = parser.parse_args(argv)
    if not 100 <= arguments.width <= 10000 or not 100 <= arguments.height <= 10000:
        parser.error("--width and --height must be from 100 to 10000")
    try:
        table, level, replications = read_table(arguments.table)
    except (OSError, UnicodeDecodeError, TableError) as error:
        print(f"plot_replications: {error}", file=sys.stderr)
        return 2
    title = arguments.title
    if title is None:
        title = os.path.splitext(os.path.basename(arguments.table))[0]
    groups, singles = split_groups(table)
    rows, _ = layout(groups, singles, arguments.width)
    if arguments.height * len(rows) > 60000:
        print(f"plot_replications: {len(table)} figures need {len(rows)} rows of panels, "
              f"{arguments.height * len(rows)} pixels: too high to draw", file=sys.stderr)
        return 2
    # A folder that cannot take the files fails now, before the drawing.
    folder = os.path.dirname(os.path.abspath(arguments.stem))
    if not os.path.isdir(folder) or not os.access(folder, os.W_OK):
        print(f"plot_replications: cannot write the plot: {folder} is not a writable folder", file=sys.stderr)
        return 70
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("plot_replications: matplotlib is missing (Debian: python3-matplotlib)", file=sys.stderr)
        return 3
    try:
        plot(table, level, replications, arguments.stem, arguments.width, arguments.height, title)
    except OSError as error:
        print(f"plot_replications: cannot write the plot: {error}", file=sys.stderr)
        return 70
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
