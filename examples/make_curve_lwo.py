#!/usr/bin/env python3
"""Writes curve.lwo: one layer with a curve of five points, for GetLength's example, and a
point selection set "ends" of points 0, 4 and 2 in that order."""
import struct


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack(">I", len(data)) + data + pad


points = [(0.0, 0.0, 0.0), (1.0, 0.8, 0.0), (2.0, 0.0, 0.0), (3.0, -0.8, 0.0), (4.0, 0.0, 0.0)]
pnts = b"".join(struct.pack(">fff", *p) for p in points)
lo = [min(p[i] for p in points) for i in range(3)]
hi = [max(p[i] for p in points) for i in range(3)]
pols = b"CURV" + struct.pack(">H", len(points)) + b"".join(struct.pack(">H", i) for i in range(len(points)))
body = (
    b"LWO2"
    + chunk(b"TAGS", b"Default\0")
    + chunk(b"LAYR", struct.pack(">HH", 0, 0) + struct.pack(">fff", 0, 0, 0) + b"curve\0")
    + chunk(b"PNTS", pnts)
    + chunk(b"BBOX", struct.pack(">6f", *lo, *hi))
    + chunk(b"POLS", pols)
    + chunk(b"VMAP", b"PICK" + struct.pack(">H", 0) + b"ends\0\0" + struct.pack(">HHH", 0, 4, 2))
)
with open("curve.lwo", "wb") as out:
    out.write(b"FORM" + struct.pack(">I", len(body)) + body)
