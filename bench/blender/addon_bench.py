# The add-on's operators against hand-written bmesh scripts doing the same job, in one
# Blender process, on meshes of 10^4, 10^5 and 10^6 vertices, every vertex selected (as
# by a box select, so in index order). Prints a Markdown table, then what the steps the
# operators cannot avoid cost at the largest size.
#   blender -b --factory-startup --python bench/blender/addon_bench.py -- build/ci/blender/stage
import array
import itertools
import math
import sys
import time

import bmesh
import bpy

sys.path.insert(0, sys.argv[sys.argv.index("--") + 1])
import quorbel  # noqa: E402

quorbel.register()


def make_strip(n):
    """n vertices along a wavy line, joined by edges, all selected, in edit mode."""
    if bpy.context.object is not None and bpy.context.object.mode != 'OBJECT':
        bpy.ops.object.mode_set(mode='OBJECT')
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    mesh = bpy.data.meshes.new("strip")
    mesh.from_pydata([(i * 0.01, math.sin(i * 0.1), math.cos(i * 0.07)) for i in range(n)],
                     [(i, i + 1) for i in range(n - 1)], [])
    obj = bpy.data.objects.new("strip", mesh)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode='EDIT')
    bpy.ops.mesh.select_all(action='SELECT')
    return obj


def script_set_quorbel(length):
    bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
    points = [v for v in bm.verts if v.select]
    for i in range(0, len(points) - 1, 2):
        a = points[i].co
        d = points[i + 1].co - a
        d.normalize()
        points[i + 1].co = a + d * length
    bmesh.update_edit_mesh(bpy.context.edit_object.data)


def script_flatten():
    bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
    points = [v for v in bm.verts if v.select]
    a, b, c = (p.co.copy() for p in points[:3])
    normal = (c - b).normalized().cross((a - b).normalized()).normalized()
    for p in points[3:]:
        p.co = p.co - normal * (p.co - b).dot(normal)
    bmesh.update_edit_mesh(bpy.context.edit_object.data)


def script_edge_length():
    bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
    total = sum(e.calc_length() for e in bm.edges if e.select)
    bpy.context.window_manager.clipboard = "%.16g" % total


JOBS = [
    ("SetQuorbel \"1 : 2\"", 'VERT', lambda: bpy.ops.mesh.quorbel_set_quorbel(length=0.5, pairing="1 : 2"),
     lambda: script_set_quorbel(0.5)),
    ("SetRightAngle flatN-", 'VERT', lambda: bpy.ops.mesh.quorbel_set_right_angle(mode="flatN-"), script_flatten),
    ("GetLength, edges", 'EDGE', lambda: bpy.ops.mesh.quorbel_get_length(), script_edge_length),
]


def timed(function):
    """The job's time, with the scene's update after it: bpy.ops runs that update for an
    operator, and a script's edit needs it too before it is seen. Nothing is pending
    before the clock starts."""
    bpy.context.view_layer.update()
    start = time.perf_counter()
    function()
    bpy.context.view_layer.update()
    return time.perf_counter() - start


rows = []
for n in (10 ** 4, 10 ** 5, 10 ** 6):
    for name, mode, operator, script in JOBS:
        make_strip(n)
        bpy.context.tool_settings.mesh_select_mode = (mode == 'VERT', mode == 'EDGE', False)
        ours = min(timed(operator) for _ in range(2))
        theirs = min(timed(script) for _ in range(2))
        rows.append((name, n, ours, theirs))

print("| Job | Vertices | Operator | ns/vertex | bmesh script | ns/vertex | Script / operator |")
print("|---|---:|---:|---:|---:|---:|---:|")
for name, n, ours, theirs in rows:
    print("| %s | %d | %.3f s | %.0f | %.3f s | %.0f | %.2f |" % (name, n, ours, ours / n * 1e9, theirs,
                                                                theirs / n * 1e9, theirs / ours))


def write_every_other(bm):
    # The operators' write-back: one assignment to BMVert.co a moved vertex.
    for vertex in itertools.compress(bm.verts, itertools.cycle((0, 1))):
        vertex.co = (0.0, 0.0, 0.0)


def read_flags(obj):
    flags = [False] * len(obj.data.vertices)
    obj.data.vertices.foreach_get("select", flags)


n = 10 ** 6
obj = make_strip(n)
bm = bmesh.from_edit_mesh(obj.data)
STEPS = [
    ("Object.update_from_editmode(), the edit-mode mesh to the object's", obj.update_from_editmode),
    ("Mesh.vertices.foreach_get(\"co\") into a float array", lambda: obj.data.vertices.foreach_get(
        "co", array.array("f", [0]) * (3 * n))),
    ("Mesh.vertices.foreach_get(\"select\"), when not every vertex is selected", lambda: read_flags(obj)),
    ("Mesh.edges.foreach_get(\"vertices\") into an unsigned array", lambda: obj.data.edges.foreach_get(
        "vertices", array.array("I", [0]) * (2 * (n - 1)))),
    ("BMVert.co written for every other vertex", lambda: write_every_other(bm)),
    ("BMVert.co read for every vertex", lambda: [c for v in bm.verts for c in v.co]),
    ("the scene's update after an edit", lambda: (bmesh.update_edit_mesh(obj.data), bpy.context.view_layer.update())),
    ("edit -> object -> edit mode, for comparison", lambda: (bpy.ops.object.mode_set(mode='OBJECT'),
                                                           bpy.ops.object.mode_set(mode='EDIT'))),
]
print()
print("| Step, at %d vertices | ns/vertex |" % n)
print("|---|---:|")
for name, step in STEPS:
    print("| %s | %.0f |" % (name, min(timed(step) - timed(lambda: None) for _ in range(2)) / n * 1e9))
