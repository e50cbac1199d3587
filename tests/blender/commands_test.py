# Every command of the add-on inside Blender, on meshes made here with an ordered
# selection, against quorbel-host on the same mesh: each moved vertex is quorbel-host's
# result rounded to float, bit for bit; a refusal says the command's text and leaves the
# mesh bit-identical; register and unregister twice.
#   blender -b --factory-startup --python-exit-code 1 --python commands_test.py -- HOST STAGE WORKDIR
import math
import os
import sys

import bmesh
import bpy

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402
from support import check  # noqa: E402

host, stage, work_dir = support.arguments()
quorbel = support.load_addon(stage)

# Registered twice, unregistered between, and the operators are there after.
for _ in range(2):
    quorbel.register()
    check(hasattr(bpy.ops.mesh, "quorbel_set_quorbel") and bpy.ops.mesh.quorbel_set_quorbel.poll() is False,
          "registered, and not runnable outside edit mode")
    quorbel.unregister()
    check("quorbel_set_quorbel" not in dir(bpy.ops.mesh) or not hasattr(bpy.types, "MESH_OT_quorbel_set_quorbel"),
          "unregistered")
quorbel.register()

FAN = [(1.0, 0.0, 0.0), (0.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.3, 0.2, 0.7), (-0.2, 0.9, 0.1), (2.0, 1.5, -0.4),
       (0.1, 0.1, 3.0), (1.1, -0.3, 0.25)]
ORDER = [1, 0, 2, 5, 3, 7, 4, 6]
# Operator properties are 32-bit floats, so the options are chosen as floats, and
# quorbel-host is given the float's own value (its degrees, for an angle).
DEG30 = support.to_float(math.radians(30))
HOST_DEG30 = repr(math.degrees(DEG30))

# (name, operator, its properties, quorbel-host's command, its panel actions, points, selection)
PLACEMENTS = [
    ("SetQuorbel 1 : 2", "quorbel_set_quorbel", {"length": 0.75, "pairing": "1 : 2"}, "SetQuorbel",
     "set:Length=0.75;set:sel=0", FAN, ORDER),
    ("SetQuorbel 1:n/2", "quorbel_set_quorbel", {"length": 0.3, "pairing": "1:n/2"}, "SetQuorbel",
     "set:Length=%r;set:sel=1" % support.to_float(0.3), FAN, ORDER[:7]),
    ("SetQuorbel circle", "quorbel_set_quorbel", {"length": 1.25, "pairing": "circle"}, "SetQuorbel",
     "set:Length=1.25;set:sel=2", FAN, ORDER),
    ("SetVecByEllipseAngle", "quorbel_set_vec_by_ellipse_angle", {"step": DEG30}, "SetVecByEllipseAngle",
     "set:rot=" + HOST_DEG30, FAN, ORDER),
    ("SetDivAngle", "quorbel_set_div_angle", {}, "SetDivAngle", None, FAN, ORDER),
    ("MovPntCrvInterpPos", "quorbel_mov_pnt_crv_interp_pos", {}, "MovPntCrvInterpPos", None, FAN, ORDER),
] + [
    ("SetRightAngle " + mode, "quorbel_set_right_angle", {"mode": mode, "angle": DEG30}, "SetRightAngle",
     "set:choice=%s;set:rot=%s" % (mode, HOST_DEG30), FAN, ORDER)
    for mode in ("nearCB", "keepCB", "extCA", "extBA", "crosNB", "flatN-", "rotCB")
]

for name, operator, properties, command, panel, points, order in PLACEMENTS:
    obj = support.make_mesh(points, select=order)
    before = support.positions(obj)
    result, reports = support.run_operator(operator, **properties)
    after = support.positions(obj)
    check(result == {'FINISHED'}, "%s finished (%s)" % (name, result))
    expected = list(before)
    report = support.run_host(host, work_dir, command, before, select=order, panel=panel)
    check(report["outcome"] == "done", "%s: quorbel-host did it" % name)
    for move in report["moves"]:
        expected[move["point"]] = tuple(support.to_float(c) for c in move["to"])
    check(support.float_bits(after) == support.float_bits(expected),
          "%s: every vertex as quorbel-host gives it, rounded to float\n  got      %s\n  expected %s"
          % (name, after, expected))
    shown = [m["first"] for m in report["messages"]]
    said = [text for kind, text in reports if kind == "Info"]
    check(said == shown, "%s: says %s as quorbel-host shows %s" % (name, said, shown))

# Measurements: the clipboard's text is quorbel-host's.
SQUARE = [(0.0, 0.0, 0.0), (1.5, 0.0, 0.0), (1.5, 1.0, 0.25), (0.0, 1.0, 0.5), (0.7, 2.0, 0.1)]
FACES = [(0, 1, 2, 3), (3, 2, 4)]
MEASUREMENTS = [
    ("GetLength points", "quorbel_get_length", "GetLength", dict(select=[4, 0, 2, 1]), dict(select=[4, 0, 2, 1])),
    ("GetLength edges", "quorbel_get_length", "GetLength", dict(select=[(0, 1), (2, 4), (2, 3)], select_mode='EDGE'),
     dict(select_edges=[(0, 1), (2, 4), (2, 3)])),
    ("GetLength face", "quorbel_get_length", "GetLength", dict(select=[0], select_mode='FACE'),
     dict(select_polygons=[0])),
    ("GetAngle points", "quorbel_get_angle", "GetAngle", dict(select=[4, 2, 0]), dict(select=[4, 2, 0])),
    ("GetAngle edges", "quorbel_get_angle", "GetAngle", dict(select=[(1, 2), (2, 4)], select_mode='EDGE'),
     dict(select_edges=[(1, 2), (2, 4)])),
]
for name, operator, command, selection, host_selection in MEASUREMENTS:
    obj = support.make_mesh(SQUARE, faces=FACES, **selection)
    result, reports = support.run_operator(operator)
    report = support.run_host(host, work_dir, command, support.positions(obj), faces=FACES, **host_selection)
    check(result == {'FINISHED'}, "%s finished" % name)
    # Blender has no clipboard in the background: what it was given is what it reports.
    check(reports == [("Info", "%s Copied" % report["clipboard"])], "%s: reports %s, quorbel-host put %r"
          % (name, reports, report["clipboard"]))

# Refusals: the command's own text, and not a bit of the mesh changed.
COLLINEAR = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (2.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 2.0, 0.0)]
REFUSALS = [
    ("SetQuorbel one point", "quorbel_set_quorbel", {}, FAN, [3], "need 2 or more"),
    ("SetRightAngle flatN- on three", "quorbel_set_right_angle", {"mode": "flatN-"}, FAN, [0, 1, 2],
     "need 4 or more"),
    ("SetVecByEllipseAngle collinear", "quorbel_set_vec_by_ellipse_angle", {}, COLLINEAR, [0, 1, 2, 3],
     "no ellipse"),
    ("SetDivAngle collinear", "quorbel_set_div_angle", {}, COLLINEAR, [0, 1, 2, 3, 4], "no plane"),
    ("SetDivAngle three", "quorbel_set_div_angle", {}, FAN, [0, 1, 2], "need 4 or more"),
    # Silent in its host, so the add-on says what it needs.
    ("MovPntCrvInterpPos four", "quorbel_mov_pnt_crv_interp_pos", {}, FAN, [0, 1, 2, 3],
     "MovPntCrvInterpPos: need 5 or more"),
    # A finite double beyond the floats: Blender would store infinity.
    ("SetQuorbel beyond the floats", "quorbel_set_quorbel", {"length": 3e38}, [(3e38, 0.0, 0.0), (3.1e38, 0.0, 0.0)],
     [0, 1], "out of range"),
    ("GetLength no edge", "quorbel_get_length", {}, FAN, [], "need 1 edge or more"),
]
for name, operator, properties, points, order, text in REFUSALS:
    select_mode = 'EDGE' if name == "GetLength no edge" else 'VERT'
    obj = support.make_mesh(points, select=order, select_mode=select_mode)
    before = support.float_bits(support.positions(obj))
    result, reports = support.run_operator(operator, **properties)
    check(result == {'CANCELLED'}, "%s cancelled (%s)" % (name, result))
    check(support.float_bits(support.positions(obj)) == before, "%s: the mesh is as it was" % name)
    check(reports == [("Warning", text)], "%s: says %r (%s)" % (name, text, reports))

# A selection the history does not cover (a box select) is taken in index order, and said so.
obj = support.make_mesh(FAN, select=[0, 1, 2, 3, 4], history=False)
before = support.positions(obj)
result, reports = support.run_operator("quorbel_set_div_angle")
report = support.run_host(host, work_dir, "SetDivAngle", before, select=[0, 1, 2, 3, 4])
expected = list(before)
for move in report["moves"]:
    expected[move["point"]] = tuple(support.to_float(c) for c in move["to"])
check(support.float_bits(support.positions(obj)) == support.float_bits(expected), "index order: as quorbel-host")
check(len(reports) == 1 and "index order" in reports[0][1], "index order: said so (%s)" % reports)

# Without a history that covers them, the points and edges are read in bulk from the
# object's mesh, in index order: every point selected, a part of them, the edges in
# index order, and a refusal there too leaves the mesh as it was.
def index_order_edges(obj):
    bm = bmesh.from_edit_mesh(obj.data)
    return [tuple(v.index for v in e.verts) for e in bm.edges if e.select]


# (name, operator, its properties, quorbel-host's command, its panel actions, selection, select mode)
INDEX_ORDER = [
    ("SetQuorbel every point", "quorbel_set_quorbel", {"length": 0.75, "pairing": "1 : 2"}, "SetQuorbel",
     "set:Length=0.75;set:sel=0", range(8), 'VERT'),
    ("SetRightAngle flatN- some points", "quorbel_set_right_angle", {"mode": "flatN-"}, "SetRightAngle",
     "set:choice=flatN-", [0, 2, 3, 5, 6], 'VERT'),
    ("GetLength points", "quorbel_get_length", {}, "GetLength", None, [1, 2, 4, 6, 7], 'VERT'),
    ("GetLength some edges", "quorbel_get_length", {}, "GetLength", None, [(0, 1), (2, 3), (5, 6)], 'EDGE'),
    ("GetLength every edge", "quorbel_get_length", {}, "GetLength", None,
     [(i, i + 1) for i in range(7)] + [(i, i + 2) for i in range(6)], 'EDGE'),
    ("SetDivAngle collinear refused", "quorbel_set_div_angle", {}, "SetDivAngle", None, [0, 1, 2, 3, 4], 'VERT'),
]
# A strip of triangles, since quorbel-host selects edges as sides of polygons.
STRIP = [(0.1 * i, math.sin(i), math.cos(0.7 * i) + 0.01 * i * i) for i in range(8)]
STRIP_FACES = [(i, i + 1, i + 2) for i in range(6)]
for name, operator, properties, command, panel, order, select_mode in INDEX_ORDER:
    points, faces = (COLLINEAR, ()) if "collinear" in name else (STRIP, STRIP_FACES)
    obj = support.make_mesh(points, faces=faces, select=order, history=False, select_mode=select_mode)
    before = support.positions(obj)
    if select_mode == 'EDGE':
        host_selection = dict(select_edges=index_order_edges(obj))
    else:
        host_selection = dict(select=sorted(order))
    result, reports = support.run_operator(operator, **properties)
    report = support.run_host(host, work_dir, command, before, faces=faces, panel=panel, **host_selection)
    if report["outcome"] != "done":
        check(result == {'CANCELLED'}, "%s: cancelled as quorbel-host refused (%s)" % (name, result))
        check(support.float_bits(support.positions(obj)) == support.float_bits(before),
              "%s: the mesh is as it was" % name)
    elif "clipboard" in report and report["clipboard"]:
        # Points in index order are said to be; edges are not.
        said = "%s Copied" % report["clipboard"]
        if select_mode == 'VERT':
            said += " (%s)" % quorbel.selection.INDEX_ORDER_NOTE
        check(reports == [("Info", said)], "%s: reports %s, quorbel-host put %r" % (name, reports, report["clipboard"]))
    else:
        expected = list(before)
        for move in report["moves"]:
            expected[move["point"]] = tuple(support.to_float(c) for c in move["to"])
        check(support.float_bits(support.positions(obj)) == support.float_bits(expected),
              "%s: every vertex as quorbel-host gives it, rounded to float" % name)

# The "var" preset is the step that divides the quarter evenly, 90 / (8 - 2) = 15 degrees,
# held as the property's float as every option is.
obj = support.make_mesh(FAN, select=ORDER)
before = support.positions(obj)
bpy.ops.mesh.quorbel_set_vec_by_ellipse_angle('EXEC_DEFAULT', preset="var")
report = support.run_host(host, work_dir, "SetVecByEllipseAngle", before, select=ORDER, 
                          panel="set:rot=%r" % math.degrees(support.to_float(math.pi / 2 / 6)))
expected = list(before)
for move in report["moves"]:
    expected[move["point"]] = tuple(support.to_float(c) for c in move["to"])
check(support.float_bits(support.positions(obj)) == support.float_bits(expected), "var: as quorbel-host")

# Undo restores the mesh. In the background Blender does not push the step of an operator
# called from a script, so the test pushes the steps around it that a user's run gets.
obj = support.make_mesh(FAN, select=ORDER)
before = support.float_bits(support.positions(obj))
bpy.ops.ed.undo_push(message="before")
support.run_operator("quorbel_set_right_angle", mode="keepCB")
bpy.ops.ed.undo_push(message="SetRightAngle")
check(support.float_bits(support.positions(bpy.context.edit_object)) != before, "undo: the command moved points")
bpy.ops.ed.undo()
check(support.float_bits(support.positions(bpy.context.edit_object)) == before, "undo: the mesh restored")

# Undo after a run that read the mesh in bulk: the edit-mode mesh it copied from is the
# one undo restores.
obj = support.make_mesh(STRIP, select=range(8), history=False)
before = support.float_bits(support.positions(obj))
bpy.ops.ed.undo_push(message="before")
support.run_operator("quorbel_set_quorbel", length=0.5, pairing="1 : 2")
bpy.ops.ed.undo_push(message="SetQuorbel")
moved = support.float_bits(support.positions(bpy.context.edit_object))
check(moved != before, "undo, index order: the command moved points")
bpy.ops.ed.undo()
check(support.float_bits(support.positions(bpy.context.edit_object)) == before, "undo, index order: the mesh restored")
bpy.ops.ed.redo()
check(support.float_bits(support.positions(bpy.context.edit_object)) == moved, "undo, index order: redone")
bpy.ops.object.mode_set(mode='OBJECT')
check(support.float_bits([tuple(v.co) for v in obj.data.vertices]) == moved,
      "undo, index order: the object's mesh has the redone positions after edit mode")

quorbel.unregister()
support.finish()
