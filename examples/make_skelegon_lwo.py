#!/usr/bin/env python3
"""Writes skelegon.lwo: one layer with a chain of two skelegons, hip to knee and knee to
ankle, for GetLength's example of a skelegon."""
import struct


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack(">I", len(data)) + data + pad


points = [(0.0, 2.0, 0.0), (0.6, 1.2, 0.0), (0.3, 0.0, 0.0)]
pnts = b"".join(struct.pack(">fff", *p) for p in points)
lo = [min(p[i] for p in points) for i in range(3)]
hi = [max(p[i] for p in points) for i in range(3)]
pols = b"BONE" + b"".join(struct.pack(">HHH", 2, a, b) for a, b in ((0, 1), (1, 2)))
body = (
    b"LWO2"
    + chunk(b"TAGS", b"Default\0")
    + chunk(b"LAYR", struct.pack(">HH", 0, 0) + struct.pack(">fff", 0, 0, 0) + b"skelegon\0")
    + chunk(b"PNTS", pnts)
    + chunk(b"BBOX", struct.pack(">6f", *lo, *hi))
    + chunk(b"POLS", pols)
)
with open("skelegon.lwo", "wb") as out:
    out.write(b"FORM" + struct.pack(">I", len(body)) + body)
