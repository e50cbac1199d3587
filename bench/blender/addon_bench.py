# The add-on's operators against lean bmesh scripts doing the same job, by turns in one
# Blender process, on grids of quads of 500 x 500 and 1000 x 1000 vertices. Prints a
# Markdown table, then what the steps an operator is made of cost at the largest size.
#   blender -b --factory-startup --python bench/blender/addon_bench.py -- build/ci/blender/stage [ROUNDS]
# bench/blender/addon_bench.sh runs it in each Blender the add-on is tested in.
import os
import sys
import time

import bmesh
import bpy

_args = sys.argv[sys.argv.index("--") + 1:]
sys.path.insert(0, _args[0])
ROUNDS = int(_args[1]) if len(_args) > 1 else 5
import quorbel  # noqa: E402
from quorbel import library as qg  # noqa: E402
from quorbel import selection  # noqa: E402

quorbel.register()

SIDES = (500, 1000)
LENGTH = 0.5
# The length field keeps the length typed, so both sides do the same job.
RECENT = qg.list_items(qg.LIST_SET_QUORBEL_INITIAL)[1]


def make_grid(side):
    """A grid of side x side vertices joined by quads, in edit mode, nothing selected."""
    if bpy.context.object is not None and bpy.context.object.mode != 'OBJECT':
        bpy.ops.object.mode_set(mode='OBJECT')
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)
    mesh = bpy.data.meshes.new("grid")
    bm = bmesh.new()
    bmesh.ops.create_grid(bm, x_segments=side - 1, y_segments=side - 1, size=1.0)
    bm.to_mesh(mesh)
    bm.free()
    obj = bpy.data.objects.new("grid", mesh)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    bpy.ops.object.mode_set(mode='EDIT')
    bpy.ops.mesh.select_all(action='DESELECT')
    return obj


def select_every(mode):
    """Every element selected, as a box select leaves it: the history holds none of it."""
    bpy.context.tool_settings.mesh_select_mode = (mode == 'VERT', mode == 'EDGE', False)
    bpy.ops.mesh.select_all(action='SELECT')
    mesh = bpy.context.edit_object.data
    bmesh.from_edit_mesh(mesh).select_history.clear()
    bmesh.update_edit_mesh(mesh, loop_triangles=False, destructive=False)


def select_four():
    """Four vertices clicked one by one, far apart, so the history holds them in order."""
    bpy.context.tool_settings.mesh_select_mode = (True, False, False)
    mesh = bpy.context.edit_object.data
    bm = bmesh.from_edit_mesh(mesh)
    bm.verts.ensure_lookup_table()
    count = len(bm.verts)
    for i in (0, count // 3, count // 2 + 7, count - 1):
        bm.verts[i].select_set(True)
        bm.select_history.add(bm.verts[i])
    bmesh.update_edit_mesh(mesh, loop_triangles=False, destructive=False)


def operator_set_quorbel():
    bpy.ops.mesh.quorbel_set_quorbel('EXEC_DEFAULT', length=LENGTH, initial=RECENT, pairing="1 : 2")


def script_set_quorbel(points):
    for a, b in zip(points[0::2], points[1::2]):
        direction = b.co - a.co
        direction.normalize()
        b.co = a.co + direction * LENGTH
    bmesh.update_edit_mesh(bpy.context.edit_object.data, loop_triangles=False, destructive=False)


def script_set_quorbel_every():
    bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
    script_set_quorbel([v for v in bm.verts if v.select])


def script_set_quorbel_history():
    bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
    script_set_quorbel(list(bm.select_history))


def operator_edge_length():
    bpy.ops.mesh.quorbel_get_length('EXEC_DEFAULT')


def script_edge_length():
    bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
    total = sum(e.calc_length() for e in bm.edges if e.select)
    bpy.context.window_manager.clipboard = "%.16g" % total


# Each case: its name, how the selection is made, the operator's run, the script's.
CASES = [
    ("SetQuorbel \"1 : 2\", every vertex", lambda: select_every('VERT'), operator_set_quorbel,
     script_set_quorbel_every),
    ("SetQuorbel \"1 : 2\", four in order", select_four, operator_set_quorbel, script_set_quorbel_history),
    ("GetLength, every edge", lambda: select_every('EDGE'), operator_edge_length, script_edge_length),
]


def timed(function):
    """The job's time, with the scene's update after it: bpy.ops runs the operator's
    undo push, and an edit is not seen before the update. Nothing is pending before the
    clock starts."""
    bpy.context.view_layer.update()
    start = time.perf_counter()
    function()
    bpy.context.view_layer.update()
    return time.perf_counter() - start


def by_turns(operator, script):
    """The better of ROUNDS runs each, operator and script alternating, after one run of
    each that is not timed (the first run moves the vertices; later ones move them again
    to the same places, as the script does)."""
    operator()
    script()
    ours, theirs = [], []
    for _ in range(ROUNDS):
        ours.append(timed(operator))
        theirs.append(timed(script))
    return min(ours), min(theirs)


load_before = os.getloadavg()[0]
rows = []
for side in SIDES:
    for name, select, operator, script in CASES:
        obj = make_grid(side)
        select()
        ours, theirs = by_turns(operator, script)
        rows.append((name, len(obj.data.vertices), ours, theirs))

print("Blender %s, %d rounds, load average %.1f before and %.1f after" % (bpy.app.version_string, ROUNDS, load_before,
                                                                        os.getloadavg()[0]))
print("| Case | Vertices | Operator | ns/vertex | bmesh script | ns/vertex | Operator / script |")
print("|---|---:|---:|---:|---:|---:|---:|")
for name, n, ours, theirs in rows:
    print("| %s | %d | %.1f ms | %.0f | %.1f ms | %.0f | %.2f |" % (name, n, ours * 1e3, ours / n * 1e9, theirs * 1e3,
                                                                    theirs / n * 1e9, ours / theirs))


obj = make_grid(SIDES[-1])
select_every('VERT')
n = len(obj.data.vertices)
bm = bmesh.from_edit_mesh(obj.data)
every_other = bytearray(b"\x00\x01") * (n // 2)
origins = qg.zeroed("d", 3 * (n // 2))
# The steps of the add-on's reading and writing, each as the add-on does it.
STEPS = [
    ("Object.update_from_editmode(), the edit-mode mesh to the object's", obj.update_from_editmode),
    ("Mesh.vertices.foreach_get(\"co\") into a float array", lambda: obj.data.vertices.foreach_get(
        "co", qg.zeroed("f", 3 * n))),
    ("BMVert.co read for every vertex into a double array", lambda: selection._read_co(bm.verts)),
    ("BMVert.co written for every other vertex", lambda: selection.write_positions(bm.verts, every_other, origins)),
    ("the scene's update after an edit", lambda: bmesh.update_edit_mesh(obj.data, loop_triangles=False,
                                                                        destructive=False)),
]
print()
print("| Step, at %d vertices | ns/vertex |" % n)
print("|---|---:|")
for name, step in STEPS:
    print("| %s | %.0f |" % (name, min(timed(step) - timed(lambda: None) for _ in range(3)) / n * 1e9))
