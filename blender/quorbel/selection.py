# The selection as the commands take it: points in the order the user selected them,
# selected edges, and the active face, read from the edit-mode mesh.
#
# A selection the history holds was clicked point by point, so it is small, and is read
# from its BMesh elements. Any other selection is read in index order, in bulk: bmesh has
# no bulk access, so the edit-mode mesh is copied to the object's mesh, whose positions,
# flags and edges arrays give at once, and only the moved vertices are written back.
# SPDX-License-Identifier: GPL-3.0-or-later
import array
import itertools

import bmesh

from . import library as qg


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


def _positions(mesh):
    positions = qg.zeroed("f", 3 * len(mesh.vertices))
    mesh.vertices.foreach_get("co", positions)
    return positions


def ordered_points(obj, bm):
    """The selected vertices in the order the command takes them, as (an iterable of the
    BMesh vertices, their positions as doubles, whether index order was used because the
    history does not cover every selected vertex)."""
    mesh = obj.data
    selected_count = mesh.total_vert_sel
    history = _history(bm, bmesh.types.BMVert, selected_count)
    if history is not None:
        return history, array.array("d", itertools.chain.from_iterable(v.co for v in history)), False
    obj.update_from_editmode()
    mask = _mask(mesh.vertices, selected_count)
    coordinates = qg.gather(_positions(mesh), qg.selected_indices(mask))
    # The object's mesh holds the vertices in the order bmesh walks them.
    return itertools.compress(bm.verts, mask), coordinates, True


def selected_edges(bm):
    """The selected edges: in the order selected where the history holds them all, else
    in index order."""
    edges = [e for e in bm.edges if e.select]
    history = _history(bm, bmesh.types.BMEdge, len(edges))
    return history if history is not None else edges


def edge_ends(obj, bm):
    """Each selected edge's two ends, x, y, z then x, y, z, as doubles, and the number of
    edges: in the order selected where the history holds them all, else in index order."""
    mesh = obj.data
    selected_count = mesh.total_edge_sel
    history = _history(bm, bmesh.types.BMEdge, selected_count)
    if history is not None:
        ends = itertools.chain.from_iterable(v.co for e in history for v in e.verts)
        return array.array("d", ends), len(history)
    obj.update_from_editmode()
    # "vertices" is unsigned, and only an unsigned array is copied in one go.
    pairs = qg.zeroed("I", 2 * len(mesh.edges))
    mesh.edges.foreach_get("vertices", pairs)
    if selected_count != len(mesh.edges):
        # Both ends of an edge as one 64-bit item, so the selected pairs are kept whole.
        whole = memoryview(pairs).cast("B").cast("Q")
        pairs = array.array("Q", itertools.compress(whole, _mask(mesh.edges, selected_count)))
    # Indices below 2^31, so the same bits as the library's signed ones.
    order = memoryview(pairs).cast("B").cast("i")
    return qg.gather(_positions(mesh), order), len(order) // 2


def active_face(bm):
    face = bm.faces.active
    if face is not None and face.select:
        return face
    return next((f for f in bm.faces if f.select), None)


def write_positions(vertices, moved, positions):
    """The moved points' positions (flat triples, one for each point marked in `moved`,
    in order) to their vertices (one for each point)."""
    values = iter(positions)
    for vertex, position in zip(itertools.compress(vertices, moved), zip(values, values, values)):
        vertex.co = position
