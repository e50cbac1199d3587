# The selection as the commands take it: points in the order the user selected them,
# selected edges, and the active face, read from the edit-mode mesh.
#
# A selection the history holds was clicked point by point, so it is small, and is read
# from its BMesh elements. Any other selection is read in index order, by whichever way is
# faster in the Blender that runs: bmesh has no bulk access, so either the edit-mode mesh
# is copied to the object's mesh, whose positions, flags and edges arrays give at once, or
# each vertex's position is read in a loop that runs in C. Only the moved vertices are
# written back.
# SPDX-License-Identifier: GPL-3.0-or-later
import array
import collections
import itertools
import operator

import bmesh
import bpy

from . import library as qg

# From 4.3 on the copy to the object's mesh takes 35 to 50 ns a vertex on a grid of quads;
# in 3.4 it takes 210 to 240, more than reading every BMVert.co (about 155), so there the
# points are read vertex by vertex. Edges are read from the copy in every Blender.
COPY_TO_READ = bpy.app.version >= (4, 3)
# 3.4's foreach_get takes no memoryview, so there it fills arrays of its own.
_FOREACH_INTO_VIEWS = bpy.app.version >= (4, 3)


def _history(bm, kind, selected_count):
    """The selected elements of one kind in the order they were selected, or None when the
    history does not hold every one of them."""
    # A box select leaves the history short: no need to walk it.
    if len(bm.select_history) < selected_count:
        return None
    # A copy first: from Blender 4.3 a comprehension cannot walk the history's own iterator.
    history = [e for e in list(bm.select_history) if isinstance(e, kind) and e.select]
    if len(history) == selected_count and len(set(history)) == selected_count:
        return history
    return None


def _mask(collection, selected_count):
    """One byte an element of the object's mesh, 1 where it is selected."""
    count = len(collection)
    if selected_count == count:
        return bytearray(b"\x01") * count
    flags = [False] * count
    collection.foreach_get("select", flags)
    return bytearray(flags)


def _foreach_get(collection, name, slot, typecode, count):
    values = qg.scratch(slot, typecode, count) if _FOREACH_INTO_VIEWS else qg.zeroed(typecode, count)
    collection.foreach_get(name, values)
    return values


def _positions(mesh):
    # In edit mode the mesh's attributes are the edit-mode mesh's, which holds no position
    # attribute, so the copy's positions come through MeshVertex.co.
    return _foreach_get(mesh.vertices, "co", "positions", "f", 3 * len(mesh.vertices))


_co = operator.attrgetter("co")
_select = operator.attrgetter("select")
_WHOLE = itertools.repeat(slice(None))


def _read_co(vertices):
    """The vertices' positions as flat doubles. A position sliced whole is a tuple, which
    is read faster than the vector itself; map and chain keep the loop out of Python."""
    return array.array("d", itertools.chain.from_iterable(map(operator.getitem, map(_co, vertices), _WHOLE)))


def ordered_points(obj, bm):
    """The selected vertices in the order the command takes them, as (an iterable of the
    BMesh vertices, their positions as doubles, whether index order was used because the
    history does not cover every selected vertex)."""
    mesh = obj.data
    selected_count = mesh.total_vert_sel
    history = _history(bm, bmesh.types.BMVert, selected_count)
    if history is not None:
        return history, array.array("d", itertools.chain.from_iterable(v.co for v in history)), False
    if not COPY_TO_READ:
        if selected_count == len(bm.verts):
            return bm.verts, _read_co(bm.verts), True
        vertices = list(filter(_select, bm.verts))
        return vertices, _read_co(vertices), True
    obj.update_from_editmode()
    if selected_count == len(mesh.vertices):
        order = qg.every_index(selected_count)
        vertices = bm.verts
    else:
        mask = _mask(mesh.vertices, selected_count)
        order = qg.selected_indices(mask)
        # The object's mesh holds the vertices in the order bmesh walks them.
        vertices = itertools.compress(bm.verts, mask)
    return vertices, qg.gather(_positions(mesh), order), True


def selected_edges(bm):
    """The selected edges: in the order selected where the history holds them all, else
    in index order."""
    edges = [e for e in bm.edges if e.select]
    history = _history(bm, bmesh.types.BMEdge, len(edges))
    return history if history is not None else edges


def edge_ends(obj, bm):
    """Each selected edge's two ends, x, y, z then x, y, z, as doubles, and the number of
    edges: in the order selected where the history holds them all, else in index order.
    The doubles are an array, or a view into scratch memory that the next run reuses."""
    mesh = obj.data
    selected_count = mesh.total_edge_sel
    history = _history(bm, bmesh.types.BMEdge, selected_count)
    if history is not None:
        ends = itertools.chain.from_iterable(v.co for e in history for v in e.verts)
        return array.array("d", ends), len(history)
    obj.update_from_editmode()
    # "vertices" is unsigned, and only an unsigned array is copied in one go.
    pairs = _foreach_get(mesh.edges, "vertices", "pairs", "I", 2 * len(mesh.edges))
    if selected_count != len(mesh.edges):
        # Both ends of an edge as one 64-bit item, so the selected pairs are kept whole.
        whole = memoryview(pairs).cast("B").cast("Q")
        pairs = array.array("Q", itertools.compress(whole, _mask(mesh.edges, selected_count)))
    # Indices below 2^31, so the same bits as the library's signed ones.
    order = memoryview(pairs).cast("B").cast("i")
    count = len(order) // 2
    return qg.gather(_positions(mesh), order, qg.scratch("ends", "d", 6 * count)), count


def active_face(bm):
    face = bm.faces.active
    if face is not None and face.select:
        return face
    return next((f for f in bm.faces if f.select), None)


def write_positions(vertices, moved, positions):
    """The moved points' positions (flat triples, one for each point marked in `moved`,
    in order) to their vertices (one for each point)."""
    values = iter(positions)
    # Each assignment made by map, in C, the deque keeping none of the results.
    collections.deque(map(setattr, itertools.compress(vertices, moved), itertools.repeat("co"),
                          zip(values, values, values)), maxlen=0)
