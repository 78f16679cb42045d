#!/usr/bin/env python3
"""Draws the timeline of a run from its event trace, with queue lengths, as PNG and SVG.

    plot_timeline.py TRACE OUTPUT_STEM [--series SERIES ...] [--width PX] [--row-height PX]
                     [--processes N] [--title TEXT]

TRACE is the trace a model writes with sim::TraceWriter, as CSV or as JSON
lines; each --series is a file of time series that sim::TimeSeries writes
(writeCsv, writeJsonLines, writeSeriesCsv, ...), CSV or JSON lines. Writes
OUTPUT_STEM.png and OUTPUT_STEM.svg.

The timeline has one row per process, in the order in which the trace first
names them, and shows each process's state over simulated time:

    scheduled  it has a notice: it holds, or waits for its turn to run
    passive    it has none and waits in no list
    waiting    it waits in a list, a queue or for an event (with or without a limit)
    ended      its body has returned

and a tick at each moment it runs (each record in which it acts). A process
is drawn from its first record on: what it did before a trace switched on
mid-run is not known. Under the timeline, each series is a step line of its
values over the same time axis (the queue lengths, say).

The rows shown are the first --processes (40 by default); the title says how
many there were. The time axis runs from the first record to the last, and
records at an infinite time are left out.

The files are read as untrusted input: a file that is not a trace (or a
series file) is refused, never half drawn. Names are drawn as they are
written (a $ is a dollar sign, not the start of a formula; a control
character is shown as \\xNN).

Exit status: 0 done, 2 bad arguments or an unusable file, 3 matplotlib
missing, 70 the plot could not be written.
"""

import argparse
import csv
import json
import math
import os
import sys

TRACE_COLUMNS = ["time", "process", "operation", "target", "value", "object", "kind", "reference", "prior"]
SERIES_COLUMNS = ["series", "time", "value"]
OPERATIONS = {"activate", "reactivate", "hold", "passivate", "wait", "cancel", "interrupt", "grant", "end", "stop"}
# What each operation makes of its target's state; None leaves it as it is.
STATE_AFTER = {
    "hold": "scheduled",
    "passivate": "passive",
    "wait": "waiting",
    "cancel": "passive",
    "interrupt": "scheduled",
    "end": "ended",
    "grant": None,
    "stop": None,
}
STATES = ["scheduled", "waiting", "passive", "ended"]
COLOURS = {"scheduled": "#4c72b0", "waiting": "#dd8452", "passive": "#c7c7c7", "ended": "#55a868",
           "running": "#222222"}
# At most this many records and points are read: a larger trace is not one
# to read as a picture.
MAX_RECORDS = 2_000_000
DPI = 100


class InputError(ValueError):
    pass


def shown(text):
    """A name as it is drawn: control characters as \\xNN."""
    return "".join(c if c.isprintable() else f"\\x{ord(c):02x}" for c in text)


def number(value, what, allow_none=False):
    if value is None or (isinstance(value, str) and value == ""):
        if allow_none:
            return None
        raise InputError(f"{what} is missing")
    if isinstance(value, bool):
        raise InputError(f"{what} is not a number: {value!r}")
    if isinstance(value, (int, float)):
        result = float(value)
    else:
        try:
            result = float(value)
        except (TypeError, ValueError):
            raise InputError(f"{what} is not a number: {value!r}") from None
    if math.isnan(result):
        raise InputError(f"{what} is not a number")
    return result


def read_text(path):
    try:
        with open(path, encoding="utf-8-sig", newline="") as file:
            return file.read()
    except UnicodeDecodeError as error:
        raise InputError(f"{path}: not a text in UTF-8: {error}") from None


def is_json_lines(path, text):
    return path.lower().endswith((".jsonl", ".json")) or text.lstrip().startswith("{")


def csv_records(path, text, columns, what):
    reader = csv.reader(text.splitlines(keepends=True), strict=True)
    try:
        header = next(reader, None)
        if header != columns:
            raise InputError(f"{path}: not {what} (its header must be {','.join(columns)})")
        records = []
        for line, fields in enumerate(reader, start=2):
            if len(fields) != len(columns):
                raise InputError(f"{path}: record {line} has {len(fields)} fields, not {len(columns)}")
            records.append(dict(zip(columns, fields)))
            if len(records) > MAX_RECORDS:
                raise InputError(f"{path}: more than {MAX_RECORDS} records: too many to draw")
    except csv.Error as error:
        raise InputError(f"{path}: not a CSV file: {error}") from None
    return records


def json_records(path, text, columns, what):
    records = []
    for line, content in enumerate(text.splitlines(), start=1):
        if not content.strip():
            continue
        try:
            record = json.loads(content)
        except (json.JSONDecodeError, RecursionError) as error:
            raise InputError(f"{path}: line {line} is not JSON: {error}") from None
        if not isinstance(record, dict) or not set(columns[:3]).issubset(record):
            raise InputError(f"{path}: line {line} is not {what} (an object with {', '.join(columns)})")
        records.append(record)
        if len(records) > MAX_RECORDS:
            raise InputError(f"{path}: more than {MAX_RECORDS} records: too many to draw")
    return records


def name_of(value, what):
    if value is None:
        return ""
    if not isinstance(value, str):
        raise InputError(f"{what} is not a name: {value!r}")
    return value


def read_trace(path):
    """The records of a trace: dictionaries of time, process, operation, target, value."""
    text = read_text(path)
    if is_json_lines(path, text):
        raw = json_records(path, text, TRACE_COLUMNS, "a trace")
    else:
        raw = csv_records(path, text, TRACE_COLUMNS, "a trace")
    if not raw:
        raise InputError(f"{path}: the trace has no record")
    records = []
    for index, record in enumerate(raw, start=1):
        where = f"{path}: record {index}"
        operation = record.get("operation")
        if operation not in OPERATIONS:
            raise InputError(f"{where}: not an operation of a trace: {operation!r}")
        time = number(record.get("time"), f"{where}: the time")
        value = record.get("value")
        if isinstance(value, str) and value.lower() in ("inf", "-inf"):
            value = math.inf if value.lower() == "inf" else -math.inf
        else:
            value = number(value, f"{where}: the value", allow_none=True)
        records.append({
            "time": time,
            "process": name_of(record.get("process"), f"{where}: the process"),
            "operation": operation,
            "target": name_of(record.get("target"), f"{where}: the target"),
            "value": value,
        })
    return records


def read_series(path):
    """{series name: [(time, value), ...]} of a file of time series."""
    text = read_text(path)
    if is_json_lines(path, text):
        raw = json_records(path, text, SERIES_COLUMNS, "a file of time series")
    else:
        raw = csv_records(path, text, SERIES_COLUMNS, "a file of time series")
    series = {}
    for index, record in enumerate(raw, start=1):
        where = f"{path}: point {index}"
        name = record.get("series")
        if not isinstance(name, str):
            raise InputError(f"{where}: the series has no name")
        time = number(record.get("time"), f"{where}: the time")
        value = record.get("value")
        if isinstance(value, str) and value.lower() in ("nan", "inf", "-inf"):
            value = float(value)
        elif value is None:
            value = math.nan
        else:
            value = number(value, f"{where}: the value")
        series.setdefault(name, []).append((time, value))
    return series


def timeline(records):
    """Each process's states and running moments.

    Answers (names in order of first appearance, {name: [(start, end, state)]},
    {name: [moments it ran]}, (first time, last time)).
    """
    finite = [r["time"] for r in records if math.isfinite(r["time"])]
    if not finite:
        raise InputError("the trace has no record at a finite time")
    start, end = min(finite), max(finite)
    order, changes, running = [], {}, {}

    def seen(name):
        if name and name not in changes:
            order.append(name)
            changes[name] = []
            running[name] = []

    for r in records:
        if not math.isfinite(r["time"]):
            continue
        seen(r["process"])
        seen(r["target"])
        if r["process"]:
            running[r["process"]].append(r["time"])
        operation = r["operation"]
        if operation in ("activate", "reactivate"):
            state = "passive" if r["value"] is None else "scheduled"
        else:
            state = STATE_AFTER[operation]
        if state is not None and r["target"]:
            changes[r["target"]].append((r["time"], state))
        if operation == "stop":
            end = r["time"]
            break
    segments = {}
    for name in order:
        spans = []
        steps = changes[name]
        for i, (at, state) in enumerate(steps):
            until = steps[i + 1][0] if i + 1 < len(steps) else end
            if spans and spans[-1][2] == state and spans[-1][1] == at:
                spans[-1] = (spans[-1][0], until, state)
            else:
                spans.append((at, until, state))
        segments[name] = spans
    return order, segments, running, (start, end)


def build_figure(records, series, width, row_height, processes, title):
    """The matplotlib figure (for the script, and for its test)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.patches import Patch

    matplotlib.rcParams["text.parse_math"] = False
    order, segments, running, (start, end) = timeline(records)
    rows = order[:processes]
    span = end - start if end > start else 1.0
    timeline_height = max(2.0, (len(rows) * row_height + 120) / DPI)
    series_height = 2.6 if series else 0.0
    figure = plt.figure(figsize=(width / DPI, timeline_height + series_height), dpi=DPI, layout="constrained")
    if series:
        grid = figure.add_gridspec(2, 1, height_ratios=[timeline_height, series_height])
        axis = figure.add_subplot(grid[0])
        queue_axis = figure.add_subplot(grid[1], sharex=axis)
    else:
        axis = figure.add_subplot(1, 1, 1)
        queue_axis = None

    for row, name in enumerate(rows):
        y = len(rows) - 1 - row
        for state in STATES:
            bars = [(a, max(b - a, span * 0.002)) for a, b, s in segments[name] if s == state]
            if bars:
                axis.broken_barh(bars, (y - 0.35, 0.7), facecolors=COLOURS[state], label=state, gid=f"{state}")
        moments = running[name]
        if moments:
            axis.vlines(moments, y - 0.45, y + 0.45, colors=COLOURS["running"], linewidth=1.2, label="running",
                        gid="running")
    axis.set_yticks(range(len(rows)))
    axis.set_yticklabels([shown(name) for name in reversed(rows)], fontsize=8)
    axis.set_ylim(-0.7, len(rows) - 0.3)
    axis.set_xlim(start - span * 0.01, end + span * 0.01)
    axis.grid(axis="x", color="#e0e0e0", linewidth=0.6)
    axis.set_axisbelow(True)
    handles = [Patch(facecolor=COLOURS[s], label=s) for s in STATES]
    handles.append(Patch(facecolor=COLOURS["running"], label="running"))
    axis.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize=8, frameon=False)
    shown_text = f"{len(rows)} of {len(order)} processes" if len(rows) < len(order) else (
        f"{len(order)} process{'es' if len(order) != 1 else ''}")
    axis.set_title(f"{shown(title)}\n{shown_text}, time {start:g} to {end:g}", fontsize=10)
    if queue_axis is not None:
        for name, points in series.items():
            times = [t for t, _ in points]
            values = [v for _, v in points]
            if times and times[-1] < end:
                times.append(end)
                values.append(values[-1])
            queue_axis.step(times, values, where="post", label=shown(name), linewidth=1.3)
        queue_axis.set_ylabel("value", fontsize=8)
        queue_axis.grid(color="#e0e0e0", linewidth=0.6)
        queue_axis.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize=8, frameon=False)
        queue_axis.set_xlabel("simulated time")
    else:
        axis.set_xlabel("simulated time")
    return figure


def main(argv):
    parser = argparse.ArgumentParser(description="Draw the timeline of a run from its trace, as PNG and SVG.")
    parser.add_argument("trace", help="the trace, CSV or JSON lines (sim::TraceWriter)")
    parser.add_argument("stem", help="output path without extension")
    parser.add_argument("--series", action="append", default=[],
                        help="time series to draw under the timeline (sim::TimeSeries, CSV or JSON lines)")
    parser.add_argument("--width", type=int, default=1200, help="pixels (default 1200)")
    parser.add_argument("--row-height", type=int, default=22, help="pixels per process (default 22)")
    parser.add_argument("--processes", type=int, default=40, help="the rows drawn at most (default 40)")
    parser.add_argument("--title", default=None, help="the title (default: the trace's file name)")
    arguments = parser.parse_args(argv)
    if not 100 <= arguments.width <= 10000 or not 8 <= arguments.row_height <= 200:
        parser.error("--width must be from 100 to 10000 and --row-height from 8 to 200")
    if not 1 <= arguments.processes <= 1000:
        parser.error("--processes must be from 1 to 1000")
    try:
        records = read_trace(arguments.trace)
        series = {}
        for path in arguments.series:
            for name, points in read_series(path).items():
                if name in series:
                    raise InputError(f"{path}: the series {name!r} is given twice")
                series[name] = points
        timeline(records)
    except (OSError, InputError) as error:
        print(f"plot_timeline: {error}", file=sys.stderr)
        return 2
    title = arguments.title
    if title is None:
        title = os.path.splitext(os.path.basename(arguments.trace))[0]
    folder = os.path.dirname(os.path.abspath(arguments.stem))
    if not os.path.isdir(folder) or not os.access(folder, os.W_OK):
        print(f"plot_timeline: cannot write the plot: {folder} is not a writable folder", file=sys.stderr)
        return 70
    try:
        import matplotlib
    except ImportError:
        print("plot_timeline: matplotlib is missing (Debian: python3-matplotlib)", file=sys.stderr)
        return 3
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    # Texts stay texts in the SVG: selectable, searchable, and smaller.
    matplotlib.rcParams["svg.fonttype"] = "none"
    figure = build_figure(records, series, arguments.width, arguments.row_height, arguments.processes, title)
    try:
        figure.savefig(f"{arguments.stem}.png", dpi=DPI)
        figure.savefig(f"{arguments.stem}.svg")
    except OSError as error:
        print(f"plot_timeline: cannot write the plot: {error}", file=sys.stderr)
        return 70
    finally:
        plt.close(figure)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
