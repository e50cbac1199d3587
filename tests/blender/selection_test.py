# How the add-on reads a selection and writes moved points back, inside Blender: each way
# of reading index order (from a copy of the mesh, and vertex by vertex) gives the points
# and edge ends bmesh holds, bit for bit and in the same order, in every Blender whichever
# way that Blender uses; only the moved vertices are written; and the scratch memory a run
# reuses keeps a view's memory alive after it is grown or dropped.
#   blender -b --factory-startup --python-exit-code 1 --python selection_test.py -- STAGE
import array
import os
import sys

import bmesh
import bpy

# Nothing written into the source tree: no byte-code caches beside the tests.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402
from support import check  # noqa: E402

(stage,) = support.arguments()
quorbel = support.load_addon(stage)
from quorbel import library as qg  # noqa: E402
from quorbel import selection  # noqa: E402

# A 4 x 3 grid of quads, its points off the grid so no two coordinates are alike.
SIDE_X, SIDE_Y = 4, 3
GRID = [(x + 0.1 * y * y, y - 0.03 * x, 0.37 * x * y - 0.2) for y in range(SIDE_Y) for x in range(SIDE_X)]
QUADS = [(y * SIDE_X + x, y * SIDE_X + x + 1, (y + 1) * SIDE_X + x + 1, (y + 1) * SIDE_X + x)
         for y in range(SIDE_Y - 1) for x in range(SIDE_X - 1)]
EDGES = sorted({tuple(sorted((q[i], q[(i + 1) % 4]))) for q in QUADS for i in range(4)})


def doubles_bytes(values):
    return bytes(memoryview(array.array("d", values)))


def ends_of(edges):
    return [c for e in edges for v in e.verts for c in v.co]


# (name, selected vertices in the order clicked, through the history, the order taken)
POINT_CASES = [
    ("every vertex, no history", list(range(len(GRID))), False, list(range(len(GRID)))),
    ("some, no history", [7, 2, 9, 4], False, [2, 4, 7, 9]),
    ("some, clicked in order", [7, 2, 9, 4], True, [7, 2, 9, 4]),
]
for name, select, history, expected in POINT_CASES:
    for copy in (False, True):
        what = "%s, %s" % (name, "from a copy" if copy else "vertex by vertex")
        selection.COPY_TO_READ = copy
        obj = support.make_mesh(GRID, faces=QUADS, select=select, history=history)
        bm = bmesh.from_edit_mesh(obj.data)
        vertices, coordinates, index_order = selection.ordered_points(obj, bm)
        taken = list(vertices)
        check([v.index for v in taken] == expected, "%s: the vertices in order (%s)" % (what, [v.index for v in taken]))
        check(bytes(memoryview(coordinates)) == doubles_bytes(c for v in taken for c in v.co),
              "%s: their positions, bit for bit" % what)
        check(index_order == (not history), "%s: index order said" % what)

        # Every other point moved, to positions no vertex has.
        before = support.float_bits(support.positions(obj))
        vertices, coordinates, _ = selection.ordered_points(obj, bm)
        moved = bytearray(i % 2 for i in range(len(expected)))
        targets = [(10.5 + i, -20.25 - i, 0.125 * i) for i in range(len(expected)) if moved[i]]
        selection.write_positions(vertices, moved, array.array("d", [c for p in targets for c in p]))
        after = support.positions(obj)
        want = list(after)
        for index, target in zip([v for i, v in enumerate(expected) if moved[i]], targets):
            want[index] = target
        check(support.float_bits(after) == support.float_bits(want), "%s: the moved vertices written" % what)
        untouched = [i for i in range(len(GRID)) if i not in [v for j, v in enumerate(expected) if moved[j]]]
        check(all(support.float_bits([after[i]]) == before[12 * i:12 * i + 12] for i in untouched),
              "%s: the others untouched" % what)
selection.COPY_TO_READ = bpy.app.version >= (4, 3)

# (name, selected edges as pairs of vertices in the order clicked, through the history)
EDGE_CASES = [
    ("every edge, no history", EDGES, False),
    ("some, no history", [(5, 9), (0, 1), (6, 7)], False),
    ("some, clicked in order", [(5, 9), (0, 1), (6, 7)], True),
]
for name, select, history in EDGE_CASES:
    obj = support.make_mesh(GRID, faces=QUADS, select=select, history=history, select_mode='EDGE')
    bm = bmesh.from_edit_mesh(obj.data)
    ends, count = selection.edge_ends(obj, bm)
    if history:
        edges = list(bm.select_history)
    else:
        edges = [e for e in bm.edges if e.select]
    check(count == len(select) == len(edges), "edges, %s: the count (%d)" % (name, count))
    check(bytes(memoryview(ends)) == doubles_bytes(ends_of(edges)), "edges, %s: their ends, bit for bit" % name)

# A view into scratch memory stays readable when its slot grows, and when the blocks are
# dropped; they are kept while a run has used them recently.
small = qg.scratch("selection test", "d", 4)
small[:] = array.array("d", [1.5, 2.5, 3.5, 4.5])
large = qg.scratch("selection test", "d", 1 << 16)
large[0] = -1.0
check(list(small) == [1.5, 2.5, 3.5, 4.5], "scratch: a view is kept when its slot grows")
check(bpy.app.timers.is_registered(qg._release_scratch), "scratch: a timer drops the blocks later")
again = qg.scratch("selection test", "d", 8)
check(again[0] == -1.0, "scratch: a smaller view reuses the grown block")
check(qg._scratch.release() is not None and qg._scratch.blocks, "scratch: kept just after a run")
qg._scratch.last_use -= qg._Scratch.KEEP_SECONDS
check(qg._scratch.release() is None and not qg._scratch.blocks, "scratch: dropped a while after")
check(again[0] == -1.0 and list(small) == [1.5, 2.5, 3.5, 4.5], "scratch: views alive after the drop")

support.finish()
