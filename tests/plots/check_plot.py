#!/usr/bin/env python3
"""Runs the plot script on a replications table and checks its two files.

    check_plot.py PLOT_SCRIPT TABLE.csv WORK_DIR [TABLE.json]

The PNG must be a PNG of 900 x 400 pixels (read from its IHDR chunk), the
SVG an SVG document of 900 x 400 points (72 per inch: 648 x 288 pt). A bad
table must be refused with status 2. Exits 77 (skipped) only when matplotlib
is missing. Then, from the same script:
- the figure names its title, the replication count and the confidence level
  (the SVG's texts), read from the CSV and from the JSON of the same run;
- a table of many figures with long names, commas, quotes and line breaks in
  them (quoted as RFC 4180 says) grows by rows, and no two of its texts
  overlap or leave the figure;
- every unusable table is refused with status 2 and no file written, and an
  output that cannot be written gives status 70.
"""

import csv
import importlib.util
import json
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

WIDTH, HEIGHT = 900, 400


def fail(message):
    print(f"check_plot: {message}", file=sys.stderr)
    sys.exit(1)


def main(script, table, work, json_table=None):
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

    texts = svg_texts(f"{stem}.svg")
    replications = count_of(table)
    for wanted in ("replications", f"{replications} replications", "95% confidence"):
        if not any(wanted in text for text in texts):
            fail(f"the CSV's plot does not say {wanted!r}: {texts}")
    if json_table:
        check_json(script, table, json_table, work, replications)
    check_many_figures(script, work)
    check_odd_figures(script, work)
    check_refusals(script, work)
    print("check_plot: titles and counts, JSON, many figures and refusals as expected")
    return 0


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    return struct.unpack(">II", header[16:24])


def svg_texts(path):
    """The texts of an SVG, a line each (the script keeps texts as text)."""
    root = ElementTree.parse(path).getroot()
    return ["".join(node.itertext()).strip() for node in root.iter("{http://www.w3.org/2000/svg}text")]


def count_of(table):
    with open(table, newline="", encoding="utf-8") as file:
        return int(next(csv.DictReader(file))["n"])


def run_script(script, *arguments):
    return subprocess.run([sys.executable, script, *arguments], capture_output=True, text=True)


def check_json(script, table, json_table, work, replications):
    with open(json_table, encoding="utf-8") as file:
        document = json.load(file)
    if document.get("replications") != replications:
        fail(f"the JSON and the CSV of one run disagree on the replications: {document.get('replications')}")
    stem = os.path.join(work, "from_json")
    run = run_script(script, json_table, stem, "--width", str(WIDTH), "--height", str(HEIGHT))
    if run.returncode != 0:
        fail(f"the JSON table gave status {run.returncode}: {run.stderr}")
    if png_size(f"{stem}.png") != (WIDTH, HEIGHT):
        fail(f"the JSON table's PNG is {png_size(stem + '.png')}")
    # The same figures from either format, and the same file name: the
    # same texts, the default title (the file's name) included.
    texts = svg_texts(f"{stem}.svg")
    title = os.path.splitext(os.path.basename(json_table))[0]
    if title not in texts:
        fail(f"the JSON table's plot lacks its default title {title!r}: {texts}")
    if texts != svg_texts(os.path.join(work, "replications.svg")):
        fail("the CSV and the JSON of one run give different plots")


def many_figures(path):
    """A CSV of 3 numbered figures and 16 others, some with long names."""
    rows = [["figure", "n", "mean", "sd", "ci95_low", "ci95_high", "min", "max"]]
    for k in range(3):
        rows.append([f"queue_{k}", "7", str(k + 1), "0.5", str(k + 0.5), str(k + 1.5), "0", "9"])
    for i in range(16):
        if i % 4 == 0:
            name = f"wait, mean of \"counter {i}\" over a whole simulated week of work"
        elif i % 4 == 1:
            name = f"line\nbreak {i}"
        else:
            name = f"figure_{i}x"
        rows.append([name, "7", str(i), "1", str(i - 1), str(i + 1), str(i - 3), str(i + 3)])
    with open(path, "w", newline="", encoding="utf-8") as file:
        csv.writer(file).writerows(rows)


def check_many_figures(script, work):
    table = os.path.join(work, "many.csv")
    many_figures(table)
    module_source = importlib.util.spec_from_file_location("plot_replications", script)
    module = importlib.util.module_from_spec(module_source)
    module_source.loader.exec_module(module)
    rows, level, replications = module.read_table(table)
    names = [row["figure"] for row in rows]
    if 'wait, mean of "counter 0" over a whole simulated week of work' not in names or "line\nbreak 1" not in names:
        fail(f"the quoted names were not read whole: {names[:6]}")
    figure = module.build_figure(rows, level, replications, WIDTH, HEIGHT, "Many figures")
    width, height = (round(x) for x in figure.get_size_inches() * figure.dpi)
    if width != WIDTH or height <= HEIGHT or height % HEIGHT:
        fail(f"the table of many figures is {width} x {height}: expected rows of {WIDTH} x {HEIGHT}")

    # Read as a person would: no text on another, none cut by the edge.
    figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    bounds = figure.bbox
    # The texts drawn: the title, each panel's labels, and the tick labels
    # of the ticks inside its limits (matplotlib keeps others undrawn).
    drawn = [figure._suptitle]
    for axis in figure.axes:
        drawn += [axis.xaxis.label, axis.yaxis.label]
        low, high = sorted(axis.get_xlim())
        drawn += [t for t in axis.get_xticklabels() if low <= t.get_position()[0] <= high]
        low, high = sorted(axis.get_ylim())
        drawn += [t for t in axis.get_yticklabels() if low <= t.get_position()[1] <= high]
    boxes = []
    for text in drawn:
        if text is None or not text.get_visible() or not text.get_text().strip():
            continue
        box = text.get_window_extent(renderer)
        if box.x0 < bounds.x0 - 1 or box.x1 > bounds.x1 + 1 or box.y0 < bounds.y0 - 1 or box.y1 > bounds.y1 + 1:
            fail(f"the text {text.get_text()!r} leaves the figure")
        boxes.append((text.get_text(), box))
    if not any("counter 0" in text for text, _ in boxes):
        fail("the long name is not drawn")
    for i, (first, a) in enumerate(boxes):
        for second, b in boxes[i + 1:]:
            if a.x0 < b.x1 - 1 and b.x0 < a.x1 - 1 and a.y0 < b.y1 - 1 and b.y0 < a.y1 - 1:
                fail(f"the texts {first!r} and {second!r} overlap")


def check_odd_figures(script, work):
    """Names drawn as written ($ is no formula, a control character shown as
    \\xNN), and means that are not numbers drawn as no value, not left blank."""
    table = os.path.join(work, "odd.csv")
    rows = [["figure", "n", "mean", "sd", "ci95_low", "ci95_high", "min", "max"],
            ["cost in $\\frac$", "3", "1", "1", "0", "2", "0", "2"],
            ["bell\x07", "3", "2", "1", "1", "3", "0", "4"],
            ["lost", "3", "nan", "nan", "nan", "nan", "0", "4"],
            ["queue_0", "3", "nan", "nan", "nan", "nan", "0", "4"],
            ["queue_1", "3", "1", "1", "0", "2", "0", "2"]]
    with open(table, "w", newline="", encoding="utf-8") as file:
        csv.writer(file).writerows(rows)
    stem = os.path.join(work, "odd")
    run = run_script(script, table, stem, "--title", "$x^2$ of a week")
    if run.returncode != 0:
        fail(f"a table with odd names gave status {run.returncode}: {run.stderr[-500:]}")
    if "Warning" in run.stderr:
        fail(f"a table with odd names gave warnings: {run.stderr[-500:]}")
    texts = svg_texts(f"{stem}.svg")
    for wanted in ("cost in $\\frac$", "bell\\x07", "$x^2$ of a week"):
        if not any(wanted in text for text in texts):
            fail(f"{wanted!r} is not drawn as written: {texts}")
    if sum("no value" in text for text in texts) != 2:
        fail(f"the two means that are not numbers are not drawn as no value: {texts}")

    # The same table as a spreadsheet saves it: a byte order mark, CR LF.
    with open(table, encoding="utf-8", newline="") as file:
        text = file.read()
    saved = os.path.join(work, "saved.csv")
    with open(saved, "w", encoding="utf-8-sig", newline="") as file:
        file.write(text.replace("\r\n", "\n").replace("\n", "\r\n"))
    run = run_script(script, saved, os.path.join(work, "saved"), "--title", "$x^2$ of a week")
    if run.returncode != 0:
        fail(f"a table with a byte order mark gave status {run.returncode}: {run.stderr[-500:]}")
    if svg_texts(os.path.join(work, "saved.svg")) != texts:
        fail("a table with a byte order mark and CR LF is drawn otherwise than the same table without")


def check_refusals(script, work):
    header = "figure,n,mean,sd,ci95_low,ci95_high,min,max\n"
    cases = {
        "empty.csv": "",
        "short_row.csv": header + "a,3,1.0\n",
        "letters.csv": header + "a,3,one,1,0,2,0,2\n",
        "infinite.csv": header + "a,3,inf,1,0,2,0,2\n",
        "no_interval.csv": "figure,n,mean\na,3,1\n",
        "count.csv": header + "a,2.5,1,1,0,2,0,2\n",
        "broken.json": "{\"figures\": [",
        "list.json": "[1, 2]",
        "text_mean.json": json.dumps({"replications": 3, "figures": [
            {"name": "a", "n": 3, "mean": "1", "ci95_low": 0, "ci95_high": 2}]}),
        "nameless.json": json.dumps({"replications": 3, "figures": [
            {"n": 3, "mean": 1, "ci95_low": 0, "ci95_high": 2}]}),
        "deep.json": "[" * 100000 + "]" * 100000,
        "named_twice.csv": header + "a,3,1,1,0,2,0,2\nb,3,1,1,0,2,0,2\na,3,2,1,1,3,0,4\n",
        "named_twice.json": json.dumps({"replications": 3, "figures": [
            {"name": "q_1", "n": 3, "mean": 1, "ci95_low": 0, "ci95_high": 2},
            {"name": "q_1", "n": 3, "mean": 2, "ci95_low": 1, "ci95_high": 3}]}),
    }
    for name, text in cases.items():
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        stem = os.path.join(work, "refused_" + name.replace(".", "_"))
        run = run_script(script, path, stem)
        if run.returncode != 2 or not run.stderr.startswith("plot_replications: "):
            fail(f"{name} gave status {run.returncode}: {run.stderr[-300:]}")
        if os.path.exists(f"{stem}.png") or os.path.exists(f"{stem}.svg"):
            fail(f"{name} was refused but left a plot")
    run = run_script(script, os.path.join(work, "many.csv"), os.path.join(work, "no such folder", "plot"))
    if run.returncode == 70 and os.path.exists(os.path.join(work, "no such folder")):
        fail("a plot was written into a folder that was not there")
    if run.returncode != 70 or "cannot write" not in run.stderr:
        fail(f"an output that cannot be written gave status {run.returncode}: {run.stderr}")


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print("usage: check_plot.py PLOT_SCRIPT TABLE.csv WORK_DIR [TABLE.json]", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
