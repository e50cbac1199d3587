#!/usr/bin/env python3
"""Checks the user guide against the demo: every picture docs/guide.md shows is one the
demo draws, every picture the demo draws is in the guide and among the committed ones in
examples/pictures, and the guide's HTML, when given, holds each picture inside itself.
Usage: check_guide.py HOST GUIDE_MD PICTURES_DIR [GUIDE_HTML]. Exits non-zero with one
line per problem."""
import os
import re
import subprocess
import sys
import tempfile

PICTURE = re.compile(r"!\[[^\]]*\]\(\.\./examples/pictures/([^)]+\.svg)\)")


def problems(host, guide_md, pictures_dir, guide_html):
    with open(guide_md, encoding="utf-8") as text:
        shown = PICTURE.findall(text.read())
    with tempfile.TemporaryDirectory() as scratch:
        demo = subprocess.run([host, "demo", "--out", scratch], capture_output=True, text=True, check=False)
        if demo.returncode != 0:
            yield f"the demo failed with status {demo.returncode}: {demo.stderr.strip()}"
            return
        drawn = set(os.listdir(scratch))
    for name in sorted(set(shown) - drawn):
        yield f"the guide shows {name}, which the demo does not draw"
    for name in sorted(drawn - set(shown)):
        yield f"the demo draws {name}, which the guide does not show"
    committed = {name for name in os.listdir(pictures_dir) if name.endswith(".svg")}
    for name in sorted(drawn - committed):
        yield f"{name} is not in {pictures_dir}"
    for name in sorted(committed - drawn):
        yield f"{pictures_dir} holds {name}, which the demo does not draw"
    if guide_html:
        with open(guide_html, encoding="utf-8") as text:
            html = text.read()
        sources = re.findall(r'<img src="([^"]*)"', html)
        if len(sources) != len(shown):
            yield f"{guide_html}: {len(sources)} pictures, where the guide shows {len(shown)}"
        for source in sources:
            if not source.startswith("data:image/svg+xml"):
                yield f"{guide_html}: a picture is not held inside: {source[:60]}"


def main():
    host, guide_md, pictures_dir = sys.argv[1:4]
    guide_html = sys.argv[4] if len(sys.argv) > 4 else None
    found = list(problems(host, guide_md, pictures_dir, guide_html))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
