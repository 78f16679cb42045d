#!/usr/bin/env python3
"""Takes the code blocks of the README and of docs/*.md out of the pages, so
that the tests build and run exactly the text a reader sees.

    snippets.py extract OUT_DIR WRAPPER_DIR PAGE.md...
    snippets.py check PAGE.md...

A block is tested when the line before its fence is a marker comment, which a
rendered page does not show:

    <!-- snippet: NAME -->                a whole C++ program
    <!-- snippet: NAME in WRAPPER -->     a fragment, put into WRAPPER_DIR/WRAPPER
                                          in place of its line `@SNIPPET@`
                                          (a C++ program, or a CMake project's
                                          CMakeLists.txt for a cmake block)
    <!-- output: NAME [ARGUMENTS] -->     on a text block: what program NAME
                                          prints when run with ARGUMENTS

`extract` writes OUT_DIR/NAME.cpp (or OUT_DIR/NAME/CMakeLists.txt),
OUT_DIR/NAME.expected for an output, and OUT_DIR/snippets.cmake, one
simulation_doc_snippet(...) call per snippet for docs/CMakeLists.txt. C++ text
keeps its place in the page through #line, so that a compiler names the
page's line. `check` fails (status 1) on a C++ or CMake block without a
snippet marker, an output marker on no text block or naming no snippet, or a
name given twice; both fail on a wrapper without its `@SNIPPET@` line.
Status 2: bad arguments or an unreadable file.
"""

import os
import re
import sys

MARKER = re.compile(r"^<!--\s*(snippet|output):\s*([a-z0-9_]+)(.*?)\s*-->\s*$")
FENCE = re.compile(r"^```\s*([A-Za-z0-9+_-]*)\s*$")
TESTED_LANGUAGES = {"cpp": "cpp", "c++": "cpp", "cmake": "cmake"}
WRAPPER_LINE = "@SNIPPET@"


class PageError(Exception):
    pass


def blocks(path):
    """Yields (line number of the first code line, language, text, marker) for
    every fenced block of a page; marker is (kind, name, rest) or None."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    index = 0
    previous = ""
    while index < len(lines):
        fence = FENCE.match(lines[index])
        if fence is None:
            if lines[index].strip():
                previous = lines[index]
            index += 1
            continue
        language = fence.group(1).lower()
        start = index + 1
        end = start
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        if end == len(lines):
            raise PageError(f"{path}:{index + 1}: a code block that never ends")
        marker = MARKER.match(previous.strip())
        found = (marker.group(1), marker.group(2), marker.group(3).strip()) if marker else None
        yield start + 1, language, "\n".join(lines[start:end]) + "\n", found
        previous = ""
        index = end + 1


def collect(pages):
    """The snippets and outputs of the pages, and the problems found."""
    snippets = {}
    outputs = {}
    problems = []
    for page in pages:
        for line, language, text, marker in blocks(page):
            kind = TESTED_LANGUAGES.get(language)
            if marker is None:
                if kind:
                    problems.append(f"{page}:{line}: a {language} block that no test builds "
                                    "(mark it <!-- snippet: NAME --> or <!-- snippet: NAME in WRAPPER -->)")
                continue
            what, name, rest = marker
            if what == "snippet":
                if not kind:
                    problems.append(f"{page}:{line}: a snippet marker on a {language or 'plain'} block")
                    continue
                if name in snippets:
                    problems.append(f"{page}:{line}: snippet {name} is also at "
                                    f"{snippets[name]['page']}:{snippets[name]['line']}")
                    continue
                wrapper = None
                if rest:
                    words = rest.split()
                    if len(words) != 2 or words[0] != "in":
                        problems.append(f"{page}:{line}: a snippet marker is NAME or NAME in WRAPPER, not {rest!r}")
                        continue
                    wrapper = words[1]
                if kind == "cmake" and wrapper is None:
                    problems.append(f"{page}:{line}: a cmake block needs a wrapper (NAME in WRAPPER)")
                    continue
                snippets[name] = {"page": page, "line": line, "kind": kind, "text": text, "wrapper": wrapper}
            else:
                if language not in ("text", ""):
                    problems.append(f"{page}:{line}: an output marker on a {language} block")
                    continue
                if name in outputs:
                    problems.append(f"{page}:{line}: a second output of {name}")
                    continue
                outputs[name] = {"page": page, "line": line, "text": text, "arguments": rest.split()}
    for name, output in outputs.items():
        if name not in snippets:
            problems.append(f"{output['page']}:{output['line']}: the output of {name}, which is no snippet")
    return snippets, outputs, problems


def wrapped(snippet, wrapper_dir):
    page = os.path.abspath(snippet["page"]).replace("\\", "/")
    if snippet["kind"] == "cpp":
        body = f'#line {snippet["line"]} "{page}"\n{snippet["text"]}'
    else:
        body = snippet["text"]
    if snippet["wrapper"] is None:
        return body
    path = os.path.join(wrapper_dir, snippet["wrapper"])
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    places = [i for i, text in enumerate(lines) if text.strip() in (WRAPPER_LINE, "// " + WRAPPER_LINE, "# " + WRAPPER_LINE)]
    if len(places) != 1:
        raise PageError(f"{path}: needs exactly one line {WRAPPER_LINE}, has {len(places)}")
    at = places[0]
    after = ""
    if snippet["kind"] == "cpp":
        after = f'#line {at + 2} "{os.path.abspath(path)}"\n'.replace("\\", "/")
    return "\n".join(lines[:at]) + "\n" + body + after + "\n".join(lines[at + 1:])


def cmake_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$").replace(";", "\\;") + '"'


def write_if_changed(path, text):
    # An unchanged snippet keeps its time stamp: a reconfigure rebuilds nothing.
    try:
        with open(path, encoding="utf-8", newline="") as file:
            if file.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8", newline="") as file:
        file.write(text)


def extract(out_dir, wrapper_dir, pages):
    snippets, outputs, problems = collect(pages)
    os.makedirs(out_dir, exist_ok=True)
    calls = ["# Written by docs/snippets.py from the pages; do not edit."]
    for name, snippet in sorted(snippets.items()):
        text = wrapped(snippet, wrapper_dir)
        if snippet["kind"] == "cpp":
            source = os.path.join(out_dir, f"{name}.cpp")
        else:
            os.makedirs(os.path.join(out_dir, name), exist_ok=True)
            source = os.path.join(out_dir, name, "CMakeLists.txt")
        write_if_changed(source, text)
        call = [name, snippet["kind"], "PAGE", cmake_quote(f"{snippet['page']}:{snippet['line']}"),
                "SOURCE", cmake_quote(source.replace("\\", "/"))]
        if name in outputs:
            expected = os.path.join(out_dir, f"{name}.expected")
            write_if_changed(expected, outputs[name]["text"])
            call += ["EXPECTED", cmake_quote(expected.replace("\\", "/"))]
            if outputs[name]["arguments"]:
                call += ["ARGUMENTS"] + [cmake_quote(argument) for argument in outputs[name]["arguments"]]
        calls.append("simulation_doc_snippet(" + " ".join(call) + ")")
    write_if_changed(os.path.join(out_dir, "snippets.cmake"), "\n".join(calls) + "\n")
    for problem in problems:
        print(f"snippets: {problem}", file=sys.stderr)
    return 0


def check(pages):
    snippets, outputs, problems = collect(pages)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"snippets: {len(snippets)} code blocks, each built by a test ({len(outputs)} with their output)")
    return 0


def main(argv):
    try:
        if len(argv) >= 4 and argv[0] == "extract":
            return extract(argv[1], argv[2], argv[3:])
        if len(argv) >= 2 and argv[0] == "check":
            return check(argv[1:])
    except (OSError, UnicodeDecodeError, PageError) as error:
        print(f"snippets: {error}", file=sys.stderr)
        return 2
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
