# The selection as the commands take it: points in the order the user selected them,
# selected edges, and the active face, read from the edit-mode mesh.
import itertools

import bmesh

INDEX_ORDER_NOTE = "the selection history does not hold every selected vertex: taken in index order"


def ordered_vertices(bm, selected_count):
    """The selected vertices in the order they were selected, and whether that order had to
    fall back to index order because the history does not cover every one of them."""
    history = [e for e in bm.select_history if isinstance(e, bmesh.types.BMVert) and e.select]
    if len(history) == selected_count and len(set(history)) == selected_count:
        return history, False
    bm.verts.ensure_lookup_table()
    return list(itertools.compress(bm.verts, (v.select for v in bm.verts))), True


def flat_positions(vertices):
    return itertools.chain.from_iterable(v.co for v in vertices)


def selected_edges(bm):
    """The selected edges: in the order selected where the history holds them all, else
    in index order."""
    history = [e for e in bm.select_history if isinstance(e, bmesh.types.BMEdge) and e.select]
    edges = [e for e in bm.edges if e.select]
    if len(history) == len(edges) and len(set(history)) == len(edges):
        return history
    return edges


def active_face(bm):
    face = bm.faces.active
    if face is not None and face.select:
        return face
    return next((f for f in bm.faces if f.select), None)


def write_positions(vertices, indices, floats):
    """Each vertices[indices[k]] gets the k-th moved point's float position."""
    for i in indices:
        vertices[i].co = floats[3 * i:3 * i + 3]
