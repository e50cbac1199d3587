#!/usr/bin/env python3
"""Checks every picture the demo draws: the colours its drawing uses are the colours its
key shows, no more and no fewer, and so are its lines' styles (each colour solid or
dashed). The background and the text colour are common to every picture and left out;
the mesh's own greys (its polygons and points) are drawn, so they are in the key too.
Usage: check_key.py HOST. Exits non-zero with one line per problem."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
SHAPES = {"path", "line", "circle", "rect", "polyline", "polygon", "ellipse", "text"}
# The background (and the labels' halo) and the text.
COMMON = {"#ffffff", "#24292f"}


def colours(node, inherited, found, styles):
    paint = dict(inherited)
    for attribute in ("fill", "stroke", "stroke-dasharray"):
        if attribute in node.attrib:
            paint[attribute] = node.attrib[attribute]
    shape = node.tag.removeprefix(SVG)
    if shape in SHAPES:
        # A line encloses nothing, so its fill paints nothing.
        found.update(value for name, value in paint.items()
                     if name != "stroke-dasharray" and value.startswith("#") and (name, shape) != ("fill", "line"))
        # A text's stroke is its halo; a line's style is its colour and whether it is dashed.
        stroke = paint.get("stroke", "none")
        if shape != "text" and stroke.startswith("#"):
            styles.add((stroke, "dashed" if paint.get("stroke-dasharray", "none") != "none" else "solid"))
    for child in node:
        colours(child, paint, found, styles)
    return found


def parts(root):
    """The colours and the line styles of the drawing (the view and its frame) and of the key."""
    drawing, key = set(), set()
    drawing_styles, key_styles = set(), set()
    for node in root:
        cls = node.attrib.get("class", "")
        if cls in ("view", "frame"):
            colours(node, {"fill": "#000000"}, drawing, drawing_styles)
        elif cls == "key":
            colours(node, {"fill": "#000000"}, key, key_styles)
    return drawing - COMMON, key - COMMON, drawing_styles, key_styles


def problems(host):
    with tempfile.TemporaryDirectory() as scratch:
        demo = subprocess.run([host, "demo", "--out", scratch], capture_output=True, text=True, check=False)
        if demo.returncode != 0:
            yield f"the demo failed with status {demo.returncode}: {demo.stderr.strip()}"
            return
        names = sorted(name for name in os.listdir(scratch) if name.endswith(".svg"))
        if not names:
            yield "the demo drew no pictures"
        for name in names:
            drawing, key, drawing_styles, key_styles = parts(ET.parse(os.path.join(scratch, name)).getroot())
            for colour in sorted(drawing - key):
                yield f"{name}: {colour} is drawn but not in the key"
            for colour in sorted(key - drawing):
                yield f"{name}: {colour} is in the key but not drawn"
            for colour, style in sorted(drawing_styles - key_styles):
                yield f"{name}: {style} {colour} lines are drawn but not in the key"
            for colour, style in sorted(key_styles - drawing_styles):
                yield f"{name}: {style} {colour} lines are in the key but not drawn"


def main():
    found = list(problems(sys.argv[1]))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
