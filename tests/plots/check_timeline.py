#!/usr/bin/env python3
"""Runs the timeline plot on the trace and queue of a small model and checks what it draws.

    check_timeline.py PLOT_SCRIPT MODEL WORK_DIR

MODEL is the car wash of timeline_model.cpp; it writes its trace and its
queue's length as CSV and as JSON lines. Exits 77 (skipped) only when
matplotlib is missing. Checks:
- the PNG is a PNG of the width asked for and the height that one row per
  process and the queue's panel take, the SVG an SVG document of the same
  size, whose texts name every process, every state, the series and the
  title;
- each process's states over time, as the script reads them from the trace,
  are exactly what the model does (the third car waits from 2 to 3, ...), the
  same from the CSV and from the JSON lines, and the figure draws one bar of
  each state's colour for each of them;
- a trace of more processes than the rows allowed draws the first ones and
  says how many there were;
- every unusable file is refused with status 2 and no plot written, and an
  output that cannot be written gives status 70.
"""

import importlib.util
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

WIDTH = 900
ROW_HEIGHT = 22
SVG = "{http://www.w3.org/2000/svg}"

# What the model's cars do: arrive one unit apart, wait for one of the two
# bays, wash for 3. A release wakes every waiter, and the one that finds no
# bay free waits again at once (the zero-length spans between).
EXPECTED = {
    "Simulation": [(0, 12, "scheduled"), (12, 12, "ended")],
    "Car 1": [(0, 3, "scheduled"), (3, 12, "ended")],
    "Car 2": [(0, 4, "scheduled"), (4, 12, "ended")],
    "Car 3": [(0, 2, "scheduled"), (2, 3, "waiting"), (3, 6, "scheduled"), (6, 12, "ended")],
    "Car 4": [(0, 3, "scheduled"), (3, 3, "waiting"), (3, 3, "scheduled"), (3, 4, "waiting"), (4, 7, "scheduled"),
              (7, 12, "ended")],
    "Car 5": [(0, 4, "scheduled"), (4, 4, "waiting"), (4, 4, "scheduled"), (4, 6, "waiting"), (6, 9, "scheduled"),
              (9, 12, "ended")],
    "Car 6": [(0, 5, "scheduled"), (5, 6, "waiting"), (6, 6, "scheduled"), (6, 7, "waiting"), (7, 10, "scheduled"),
              (10, 12, "ended")],
}


def fail(message):
    print(f"check_timeline: {message}", file=sys.stderr)
    sys.exit(1)


def run(*command):
    return subprocess.run([*command], capture_output=True, text=True)


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        fail(f"{path} is not a PNG file")
    return struct.unpack(">II", header[16:24])


def svg_texts(path):
    root = ElementTree.parse(path).getroot()
    if root.tag != f"{SVG}svg":
        fail(f"{path} is not an SVG document (root {root.tag})")
    return root, ["".join(node.itertext()).strip() for node in root.iter(f"{SVG}text")]


def load(script):
    module_source = importlib.util.spec_from_file_location("plot_timeline", script)
    module = importlib.util.module_from_spec(module_source)
    module_source.loader.exec_module(module)
    return module


def main(script, model, work):
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("check_timeline: skipped, matplotlib is missing (Debian: python3-matplotlib)")
        return 77
    os.makedirs(work, exist_ok=True)
    files = {}
    for form, trace, series in (("csv", "trace.csv", "queue.csv"), ("json", "trace.jsonl", "queue.jsonl")):
        trace, series = os.path.join(work, trace), os.path.join(work, series)
        result = run(model, trace, series, form)
        if result.returncode != 0:
            fail(f"the model ended with status {result.returncode}: {result.stderr}")
        files[form] = (trace, series)

    module = load(script)
    for form, (trace, _) in files.items():
        order, segments, running, bounds = module.timeline(module.read_trace(trace))
        if order != list(EXPECTED):
            fail(f"the {form} trace's processes are {order}")
        for name, spans in EXPECTED.items():
            if segments[name] != spans:
                fail(f"{name} from the {form} trace: {segments[name]}, expected {spans}")
        if bounds != (0, 12):
            fail(f"the {form} trace spans {bounds}")
        if running["Car 3"] != [2, 3, 3, 6, 6, 6]:
            fail(f"Car 3 runs at {running['Car 3']} in the {form} trace")
    series = module.read_series(files["json"][1])
    if series != module.read_series(files["csv"][1]) or list(series) != ["wash queue"]:
        fail(f"the queue's series differ between CSV and JSON lines: {series}")
    if max(value for _, value in series["wash queue"]) != 2:
        fail(f"the queue never reaches 2: {series}")

    # The files, drawn from the CSV.
    stem = os.path.join(work, "timeline")
    for extension in ("png", "svg"):
        if os.path.exists(f"{stem}.{extension}"):
            os.remove(f"{stem}.{extension}")
    trace, queue = files["csv"]
    result = run(sys.executable, script, trace, stem, "--series", queue, "--width", str(WIDTH), "--title",
                 "Car wash $5")
    if result.returncode != 0:
        fail(f"the plot script ended with status {result.returncode}: {result.stderr}")
    width, height = png_size(f"{stem}.png")
    timeline_height = max(200, len(EXPECTED) * ROW_HEIGHT + 120)
    if (width, height) != (WIDTH, timeline_height + 260):
        fail(f"timeline.png is {width} x {height}, expected {WIDTH} x {timeline_height + 260}")
    root, texts = svg_texts(f"{stem}.svg")
    if (root.get("width"), root.get("height")) != (f"{WIDTH * 0.72:g}pt", f"{height * 0.72:g}pt"):
        fail(f"timeline.svg is {root.get('width')} x {root.get('height')}")
    for wanted in [*EXPECTED, "scheduled", "waiting", "passive", "ended", "running", "wash queue",
                   "simulated time", "7 processes, time 0 to 12"]:
        if wanted not in texts and not any(wanted in text for text in texts):
            fail(f"timeline.svg does not say {wanted!r}: {texts}")
    if not any(text.startswith("Car wash $5") for text in texts):
        fail(f"the title with its dollar sign is not drawn as written: {texts}")

    # The shapes: one bar of a state's colour per span of that state.
    import matplotlib
    matplotlib.use("Agg")
    from matplotlib.collections import BrokenBarHCollection, LineCollection
    figure = module.build_figure(module.read_trace(trace), series, WIDTH, ROW_HEIGHT, 40, "shapes")
    axis = figure.axes[0]
    bars = {}
    ticks = 0
    for collection in axis.collections:
        if isinstance(collection, BrokenBarHCollection):
            bars[collection.get_gid()] = bars.get(collection.get_gid(), 0) + len(collection.get_paths())
        elif isinstance(collection, LineCollection):
            ticks += len(collection.get_segments())
    expected_bars = {}
    for spans in EXPECTED.values():
        for _, _, state in spans:
            expected_bars[state] = expected_bars.get(state, 0) + 1
    if bars != expected_bars:
        fail(f"the bars drawn are {bars}, expected {expected_bars}")
    records = module.read_trace(trace)
    if ticks != sum(1 for r in records if r["process"]):
        fail(f"{ticks} moments of running drawn for {len(records)} records")
    if len(figure.axes[1].lines) != 1:
        fail("the queue's panel draws no line")

    check_many_processes(module, work)
    check_refusals(script, work, trace)
    print("check_timeline: states, shapes, sizes, texts and refusals as expected")
    return 0


def check_many_processes(module, work):
    path = os.path.join(work, "many.csv")
    with open(path, "w", encoding="utf-8", newline="") as file:
        file.write("time,process,operation,target,value,object,kind,reference,prior\n")
        for i in range(60):
            file.write(f"{i},,activate,\"P {i}, the \"\"{i}th\"\"\",{i + 1},,at,,false\n")
    records = module.read_trace(path)
    figure = module.build_figure(records, {}, WIDTH, ROW_HEIGHT, 40, "many")
    axis = figure.axes[0]
    labels = [label.get_text() for label in axis.get_yticklabels()]
    # The first process on top: the labels run from the bottom row up.
    if len(labels) != 40 or labels[-1] != 'P 0, the "0th"' or labels[0] != 'P 39, the "39th"':
        fail(f"the rows of a trace of 60 processes are {labels[:3]}... ({len(labels)})")
    if "40 of 60 processes" not in axis.get_title():
        fail(f"the title of a trace of 60 processes is {axis.get_title()!r}")


def check_refusals(script, work, trace):
    header = "time,process,operation,target,value,object,kind,reference,prior\n"
    cases = {
        "empty.csv": ("", "not a trace"),
        "other_header.csv": ("a,b\n1,2\n", "not a trace"),
        "no_records.csv": (header, "no record"),
        "bad_operation.csv": (header + "0,P,jump,P,1,,,,\n", "not an operation"),
        "letters_for_time.csv": (header + "soon,P,hold,P,1,,,,\n", "not a number"),
        "nan_time.csv": (header + "nan,P,hold,P,1,,,,\n", "not a number"),
        "short_record.csv": (header + "0,P,hold\n", "fields"),
        "open_quote.csv": (header + "0,\"P,hold,P,1,,,,\n", "not a CSV file"),
        "only_infinite.csv": (header + "inf,P,hold,P,1,,,,\n", "finite"),
        "bad_json.jsonl": ('{"time":0,"process":"P","operation":"hold"\n', "not JSON"),
        "json_array.jsonl": ('[1,2]\n', "not a trace"),
        "json_name_number.jsonl": ('{"time":0,"process":7,"operation":"hold","target":"P","value":1}\n',
                                   "not a name"),
        "not_utf8.csv": (b"\xff\xfe\x00t", "UTF-8"),
    }
    stem = os.path.join(work, "refused")
    for name, (content, message) in cases.items():
        path = os.path.join(work, name)
        with open(path, "wb") as file:
            file.write(content if isinstance(content, bytes) else content.encode("utf-8"))
        for extension in ("png", "svg"):
            if os.path.exists(f"{stem}.{extension}"):
                os.remove(f"{stem}.{extension}")
        result = run(sys.executable, script, path, stem)
        if result.returncode != 2 or message not in result.stderr:
            fail(f"{name} gave status {result.returncode}: {result.stderr}")
        if os.path.exists(f"{stem}.png") or os.path.exists(f"{stem}.svg"):
            fail(f"{name} was refused but a plot was written")
    bad_series = os.path.join(work, "bad_series.csv")
    with open(bad_series, "w", encoding="utf-8") as file:
        file.write("series,time,value\nq,one,2\n")
    result = run(sys.executable, script, trace, stem, "--series", bad_series)
    if result.returncode != 2 or "not a number" not in result.stderr:
        fail(f"a bad series gave status {result.returncode}: {result.stderr}")
    result = run(sys.executable, script, trace, os.path.join(work, "no such folder", "plot"))
    if result.returncode != 70 or "cannot write the plot" not in result.stderr:
        fail(f"an output that cannot be written gave status {result.returncode}: {result.stderr}")
    result = run(sys.executable, script, os.path.join(work, "no such trace.csv"), stem)
    if result.returncode != 2:
        fail(f"a missing trace gave status {result.returncode}: {result.stderr}")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
