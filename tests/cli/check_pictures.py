#!/usr/bin/env python3
"""Checks that every picture the demo draws tells what its run did: each value its key and
labels state is the one the run measured or its message gives, with its sign; the title
names the mode, so no two pictures share one; no construction line runs through a label;
and places drawn at one pixel are all seen, as rings of different sizes.
Usage: check_pictures.py HOST. Exits non-zero with one line per problem."""
import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
MEASURED = "#8250df"
# A demo line: "GetLength: measured 1.99 (skelegon.lwo: ...) -> DIR/GetLength-skelegon.svg",
# or "SetDivAngle: 3 points moved, said "Rot -30, Axis 0/0/-1" (...) -> ...".
LINE = re.compile(r"^(\w+): (.*) \([^()]*: .*\) -> (.*\.svg)$")
SAID = re.compile(r', said "([^"]*)"')
VALUE = re.compile(r"(-?\d+(?:\.\d+)?(?:e[-+]?\d+)?)( m\b|\u00b0)")
# The angle that a message gives: rotCB's bare "-30", SetDivAngle's "Rot -30, Axis ..."
# and SetVecByEllipseAngle's "U:4, V:9, Angle 18".
ANGLE = re.compile(r"^(?:Rot )?(-?[\d.e+-]+)(?:,|$)|Angle (-?[\d.e+-]+)$")
SQUARES = re.compile(r"U:([\d.e+-]+), V:([\d.e+-]+),")
# A label's box as the picture sizes its text: 0.6 em a character at 11 px, less half a
# pixel all round for the rounding of where lines are kept off.
CHARACTER, ABOVE, BELOW, SLACK = 6.6, 8.8, 2.75, 0.5


def short(value):
    """A number as the picture writes it: six significant digits."""
    return f"{value:.6g}"


def groups(root):
    """Every element with the class of its nearest <g>."""
    found = []

    def walk(node, group):
        for child in node:
            found.append((group, child))
            walk(child, child.attrib.get("class", group) if child.tag == SVG + "g" else group)

    walk(root, "")
    return found


def texts(elements, group, fill=None):
    return [e for g, e in elements if g == group and e.tag == SVG + "text" and (fill is None or
                                                                             e.attrib.get("fill") == fill)]


def value_problems(name, elements, measured, said):
    key = [e.text or "" for e in texts(elements, "key")]
    key_text = " ".join(key)
    if measured is not None:
        labels = [e.text for e in texts(elements, "construction-labels", MEASURED)]
        if not any(line.startswith("measured:") for line in key):
            yield f"{name}: the key says nothing was measured"
        for text in [key_text] + labels:
            for number, _ in VALUE.findall(text):
                if number != short(measured):
                    yield f"{name}: states {number} where the run measured {measured!r} ({short(measured)})"
    for message in said:
        angle = ANGLE.search(message)
        if angle:
            degrees = float(angle.group(1) or angle.group(2))
            shown = [e.text for e in texts(elements, "construction-labels")] + [key_text]
            for text in shown:
                for number, unit in VALUE.findall(text):
                    if unit == "\u00b0" and float(number) != degrees:
                        yield f"{name}: states {number}\u00b0 where the message says {message!r}"
            if not any(f"{short(degrees)}\u00b0" in text for text in shown):
                yield f"{name}: no label or key states the message's {short(degrees)}\u00b0"
        squares = SQUARES.search(message)
        if squares:
            caption = " ".join(e.text or "" for e in elements_of_class(elements, "caption"))
            lengths = " and ".join(f"{short(math.sqrt(float(s)))} m" for s in squares.groups())
            if lengths not in caption:
                yield f"{name}: the caption does not say U and V of {message!r} are {lengths} squared: {caption!r}"


def elements_of_class(elements, cls):
    return [e for _, e in elements if e.attrib.get("class") == cls]


def segments(d):
    """The straight pieces of a path of M, L and Z commands."""
    pieces, start, last, command = [], None, None, None
    tokens = re.findall(r"[MLZ]|-?\d+(?:\.\d+)?(?:e[-+]?\d+)?", d)
    numbers = iter(tokens)
    for token in numbers:
        if token in ("M", "L"):
            command = token
            continue
        if token == "Z":
            if start is not None and last is not None:
                pieces.append((last, start))
            last = start
            continue
        point = (float(token), float(next(numbers)))
        if command == "L" and last is not None:
            pieces.append((last, point))
        else:
            start = point
        last = point
        command = "L"  # coordinates after an M's first pair are lines
    return pieces


def crosses(piece, box):
    """Whether the segment passes through the box (Liang-Barsky)."""
    (x0, y0), (x1, y1) = piece
    left, top, right, bottom = box
    t0, t1 = 0.0, 1.0
    dx, dy = x1 - x0, y1 - y0
    for p, q in ((-dx, x0 - left), (dx, right - x0), (-dy, y0 - top), (dy, bottom - y0)):
        if p == 0:
            if q < 0:
                return False
            continue
        t = q / p
        if p < 0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
    return t0 <= t1


def label_problems(name, elements):
    pieces = [piece for g, e in elements
              if g in ("construction", "arcs", "marks", "dimensions") and e.tag == SVG + "path"
              for piece in segments(e.attrib["d"])]
    for group in ("construction-labels", "labels"):
        for label in texts(elements, group):
            x, y = float(label.attrib["x"]), float(label.attrib["y"])
            box = (x + SLACK, y - ABOVE + SLACK, x + CHARACTER * len(label.text) - SLACK, y + BELOW - SLACK)
            if any(crosses(piece, box) for piece in pieces):
                yield f"{name}: a construction line runs through the label {label.text!r}"


def ring_problems(name, elements):
    marks = [(float(e.attrib["cx"]), float(e.attrib["cy"]), float(e.attrib["r"]), g)
             for g, e in elements if g in ("selection", "moves") and e.tag == SVG + "circle"]
    for i, (x, y, r, g) in enumerate(marks):
        for x2, y2, r2, g2 in marks[i + 1:]:
            if math.hypot(x - x2, y - y2) < 1.5 and abs(r - r2) < 2:
                yield f"{name}: a {g2} mark hides under a {g} mark at ({x:g}, {y:g})"


def problems(host):
    with tempfile.TemporaryDirectory() as scratch:
        demo = subprocess.run([host, "demo", "--out", scratch], capture_output=True, text=True, check=False)
        if demo.returncode != 0:
            yield f"the demo failed with status {demo.returncode}: {demo.stderr.strip()}"
            return
        titles = {}
        runs = 0
        for line in demo.stdout.splitlines():
            match = LINE.match(line)
            if not match:
                continue
            runs += 1
            command, outcome, path = match.groups()
            name = os.path.basename(path)
            measured = re.match(r"measured (\S+)", outcome)
            said = SAID.findall(outcome)
            root = ET.parse(path).getroot()
            elements = groups(root)
            title = elements_of_class(elements, "title")[0].text
            if not title.startswith(command):
                yield f"{name}: the title {title!r} does not name {command}"
            if title in titles:
                yield f"{name}: titled {title!r}, as {titles[title]} is: the mode is not named"
            titles[title] = name
            yield from value_problems(name, elements, float(measured.group(1)) if measured else None, said)
            yield from label_problems(name, elements)
            yield from ring_problems(name, elements)
        if runs == 0:
            yield f"the demo told no run with a picture: {demo.stdout[:200]!r}"


def main():
    found = list(problems(sys.argv[1]))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
