# Every command of the add-on inside Blender, on meshes made here with an ordered
# selection, against quorbel-host on the same mesh: each moved vertex is quorbel-host's
# result rounded to float, bit for bit; the options as quorbel-host's panels take them;
# world space and "Local"; every object in edit mode; a refusal says what to select and
# leaves the mesh bit-identical; the labels, menus and reports in Blender's words;
# register and unregister twice.
#   blender -b --factory-startup --python-exit-code 1 --python commands_test.py -- HOST STAGE WORKDIR
import math
import os
import sys
import types

import bmesh
import bpy
from mathutils import Matrix

# Nothing written into the source tree: no byte-code caches beside the tests.
sys.dont_write_bytecode = True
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

# (name, operator, its properties, quorbel-host's command, its panel actions, points, selection)
PLACEMENTS = [
    ("SetQuorbel 1 : 2", "quorbel_set_quorbel", {"length": 0.75, "pairing": "1 : 2"}, "SetQuorbel",
     "set:Length=0.75;set:sel=0", FAN, ORDER),
    ("SetQuorbel 1:n/2", "quorbel_set_quorbel", {"length": 0.3, "pairing": "1:n/2"}, "SetQuorbel",
     "set:Length=%r;set:sel=1" % support.to_float(0.3), FAN, ORDER[:7]),
    ("SetQuorbel circle", "quorbel_set_quorbel", {"length": 1.25, "pairing": "circle"}, "SetQuorbel",
     "set:Length=1.25;set:sel=2", FAN, ORDER),
    ("SetVecByEllipseAngle", "quorbel_set_vec_by_ellipse_angle", {"step": 30.0}, "SetVecByEllipseAngle",
     "set:rot=30", FAN, ORDER),
    ("SetDivAngle", "quorbel_set_div_angle", {}, "SetDivAngle", None, FAN, ORDER),
    ("MovPntCrvInterpPos", "quorbel_mov_pnt_crv_interp_pos", {}, "MovPntCrvInterpPos", None, FAN, ORDER),
] + [
    ("SetRightAngle " + mode, "quorbel_set_right_angle", {"mode": mode, "angle": 30.0}, "SetRightAngle",
     "set:choice=%s;set:rot=30" % mode, FAN, ORDER)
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
def last_copied(operator):
    return bpy.context.window_manager.operator_properties_last("mesh." + operator).copied


for name, operator, command, selection, host_selection in MEASUREMENTS:
    obj = support.make_mesh(SQUARE, faces=FACES, **selection)
    result, reports = support.run_operator(operator)
    report = support.run_host(host, work_dir, command, support.positions(obj), faces=FACES, **host_selection)
    check(result == {'FINISHED'}, "%s finished" % name)
    # Blender has no clipboard in the background: the text it was given is the one kept.
    check(last_copied(operator) == report["clipboard"], "%s: copied %r, quorbel-host put %r"
          % (name, last_copied(operator), report["clipboard"]))
    check(len(reports) == 1 and reports[0][0] == "Info" and reports[0][1].endswith(" copied to the clipboard"),
          "%s: says it copied (%s)" % (name, reports))

# A measured value as Blender shows it: in the scene's units after its unit scale, or
# in degrees. (name, unit system, unit scale, length unit, operator, the report)
SHOWN = [
    ("metres", 'METRIC', 1.0, 'ADAPTIVE', "quorbel_get_length", "Length 1.5 m copied to the clipboard"),
    ("millimetres at a scale of 0.001", 'METRIC', 0.001, 'MILLIMETERS', "quorbel_get_length",
     "Length 1.5 mm copied to the clipboard"),
    ("no unit system", 'NONE', 1.0, 'ADAPTIVE', "quorbel_get_length", "Length 1.5 copied to the clipboard"),
    ("feet", 'IMPERIAL', 0.3048, 'FEET', "quorbel_get_length", "Length 1.5' copied to the clipboard"),
    ("an angle", 'METRIC', 1.0, 'ADAPTIVE', "quorbel_get_angle", "Angle 90° copied to the clipboard"),
]
RIGHT = [(1.5, 0.0, 0.0), (0.0, 0.0, 0.0), (0.0, 1.5, 0.0)]
for name, system, scale, unit, operator, said in SHOWN:
    obj = support.make_mesh(RIGHT, select=[0, 1, 2] if operator == "quorbel_get_angle" else [0, 1])
    settings = bpy.context.scene.unit_settings
    settings.system, settings.scale_length = system, scale
    if system != 'NONE':
        settings.length_unit = unit
    result, reports = support.run_operator(operator)
    check(reports == [("Info", said)], "shown in %s: %s, expected %r" % (name, reports, said))
    settings.system, settings.scale_length, settings.length_unit = 'METRIC', 1.0, 'ADAPTIVE'

# Refusals: what to select, and not a bit of the mesh changed.
COLLINEAR = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (2.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 2.0, 0.0)]
# (name, operator, its properties, points, selection, select mode, the warning)
REFUSALS = [
    ("SetQuorbel one point", "quorbel_set_quorbel", {}, FAN, [3], 'VERT', "Select at least 2 vertices"),
    ("SetQuorbel nothing", "quorbel_set_quorbel", {}, FAN, [], 'VERT', "Select at least 2 vertices"),
    ("SetRightAngle flatN- on three", "quorbel_set_right_angle", {"mode": "flatN-"}, FAN, [0, 1, 2], 'VERT',
     "Select at least 4 vertices: this mode aligns the vertices after the first three"),
    ("SetVecByEllipseAngle collinear", "quorbel_set_vec_by_ellipse_angle", {}, COLLINEAR, [0, 1, 2, 3], 'VERT',
     "The first three selected vertices make no ellipse: select two ends and a center that are not in a line"),
    ("SetDivAngle collinear", "quorbel_set_div_angle", {}, COLLINEAR, [0, 1, 2, 3, 4], 'VERT',
     "The first three selected vertices are in a line: select three that make an angle"),
    ("SetDivAngle three", "quorbel_set_div_angle", {}, FAN, [0, 1, 2], 'VERT', "Select at least 4 vertices"),
    ("SetVecByEllipseAngle Even on two", "quorbel_set_vec_by_ellipse_angle", {"preset": {"var"}}, FAN, [0, 1], 'VERT',
     "Select at least 4 vertices"),
    # Silent in its host; here the user is told.
    ("MovPntCrvInterpPos four", "quorbel_mov_pnt_crv_interp_pos", {}, FAN, [0, 1, 2, 3], 'VERT',
     "Select at least 5 vertices"),
    # A finite double beyond the floats: Blender would store infinity.
    ("SetQuorbel beyond the floats", "quorbel_set_quorbel", {"length": 3e38}, [(3e38, 0.0, 0.0), (3.1e38, 0.0, 0.0)],
     [0, 1], 'VERT', "Nothing moved: a new position would be beyond the coordinates Blender holds"),
    ("GetLength one point", "quorbel_get_length", {}, FAN, [2], 'VERT', "Select at least 2 vertices"),
    ("GetLength no edge", "quorbel_get_length", {}, SQUARE, [], 'EDGE', "Select at least 1 edge"),
    ("GetLength no face", "quorbel_get_length", {}, SQUARE, [], 'FACE', "Select a face"),
    ("GetAngle two points", "quorbel_get_angle", {}, FAN, [0, 1], 'VERT', "Select at least 3 vertices"),
    ("GetAngle one edge", "quorbel_get_angle", {}, SQUARE, [(0, 1)], 'EDGE', "Select two edges that share a vertex"),
    ("GetAngle apart", "quorbel_get_angle", {}, SQUARE, [(0, 1), (2, 3)], 'EDGE',
     "Select two edges that share a vertex"),
    ("GetAngle in face mode", "quorbel_get_angle", {}, SQUARE, [0], 'FACE',
     "Select 3 vertices, or two edges that share a vertex"),
]
for name, operator, properties, points, order, select_mode, text in REFUSALS:
    obj = support.make_mesh(points, faces=FACES if points is SQUARE else (), select=order, select_mode=select_mode)
    before = support.float_bits(support.positions(obj))
    result, reports = support.run_operator(operator, **properties)
    check(result == {'CANCELLED'}, "%s cancelled (%s)" % (name, result))
    check(support.float_bits(support.positions(obj)) == before, "%s: the mesh is as it was" % name)
    check(reports == [("Warning", text)], "%s: says %r (%s)" % (name, text, reports))
last = bpy.context.window_manager.operator_properties_last
check(math.isfinite(last("mesh.quorbel_set_vec_by_ellipse_angle").step), "Even on two points leaves a finite step")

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
        if select_mode == 'VERT':
            check(len(reports) == 1 and quorbel.words.INDEX_ORDER_NOTE in reports[0][1],
                  "%s: says index order (%s)" % (name, reports))
        check(last_copied(operator) == report["clipboard"], "%s: copied %r, quorbel-host put %r"
              % (name, last_copied(operator), report["clipboard"]))
    else:
        expected = list(before)
        for move in report["moves"]:
            expected[move["point"]] = tuple(support.to_float(c) for c in move["to"])
        check(support.float_bits(support.positions(obj)) == support.float_bits(expected),
              "%s: every vertex as quorbel-host gives it, rounded to float" % name)

def host_expected(before, report):
    expected = list(before)
    for move in report["moves"]:
        expected[move["point"]] = tuple(support.to_float(c) for c in move["to"])
    return expected


def same_as_host(name, obj, before, report):
    check(report["outcome"] == "done", "%s: quorbel-host did it" % name)
    check(support.float_bits(support.positions(obj)) == support.float_bits(host_expected(before, report)),
          "%s: every vertex as quorbel-host gives it, rounded to float\n  got      %s\n  expected %s"
          % (name, support.positions(obj), host_expected(before, report)))


# The options as the Modeler's panels hold them. Angles are degrees, so the default step
# of 45 and every preset are exact, and two 45 degree steps end on the quarter's end.
# A first pair sqrt(5.79) apart, a length no float holds.
FIRST_PAIR = [3, 5, 1, 0, 2, 7]
QUARTER = [(0.0, 0.0, 0.0), (2.5, 0.0, 0.0), (0.0, 1.25, 0.0), (1.0, 1.0, 0.0), (1.0, 2.0, 0.0)]
# (name, operator, its properties, points, selection, quorbel-host's command, its panel actions)
OPTIONS = [
    ("the default step", "quorbel_set_vec_by_ellipse_angle", {}, QUARTER, range(5), "SetVecByEllipseAngle", None),
] + [
    ("the step preset %s" % preset, "quorbel_set_vec_by_ellipse_angle", {"preset": {preset}}, QUARTER, range(5),
     "SetVecByEllipseAngle", "set:rot=%s" % degrees)
    for preset, degrees in (("15", "15"), ("22", "22.5"), ("30", "30"), ("45", "45"), ("60", "60"), ("67", "67.5"),
                            ("75", "75"))
] + [
    # 90 / (8 - 2) = 15 degrees.
    ("the step Even", "quorbel_set_vec_by_ellipse_angle", {"preset": {"var"}}, FAN, ORDER, "SetVecByEllipseAngle",
     "set:rot=15"),
    ("a typed angle", "quorbel_set_right_angle", {"mode": "rotCB", "angle": 67.5}, FAN, ORDER, "SetRightAngle",
     "set:choice=rotCB;set:rot=67.5"),
    # The first pair's own length in double precision: its points stay where they are.
    ("First Pair", "quorbel_set_quorbel", {"initial": "1stSet", "length": 5.0}, FAN, FIRST_PAIR, "SetQuorbel",
     "set:choice=1stSet"),
]
for name, operator, properties, points, order, command, panel in OPTIONS:
    obj = support.make_mesh(points, select=order)
    before = support.positions(obj)
    result, _ = support.run_operator(operator, **properties)
    check(result == {'FINISHED'}, "%s: finished (%s)" % (name, result))
    same_as_host(name, obj, before, support.run_host(host, work_dir, command, before, select=order, panel=panel))
obj = support.make_mesh(FAN, select=FIRST_PAIR)
before = support.float_bits(support.positions(obj))
support.run_operator("quorbel_set_quorbel", initial="1stSet")
after = support.float_bits(support.positions(obj))
check(after[12 * FIRST_PAIR[1]:12 * FIRST_PAIR[1] + 12] == before[12 * FIRST_PAIR[1]:12 * FIRST_PAIR[1] + 12],
      "First Pair: the first pair's second vertex has not moved by a bit")

# A length preset is a real length whatever the scene's unit scale: "10mm" at a scale of
# 0.001 is 10 Blender units, shown as 10 mm. A typed length is in Blender units.
bpy.context.scene.unit_settings.scale_length = 0.001
obj = support.make_mesh(FAN, select=ORDER)
before = support.positions(obj)
support.run_operator("quorbel_set_quorbel", preset={"10mm"}, pairing="1 : 2")
last = bpy.context.window_manager.operator_properties_last
check(not last("mesh.quorbel_set_quorbel").preset, "the preset button is not left pressed")
same_as_host("10mm at a scale of 0.001", obj, before,
             support.run_host(host, work_dir, "SetQuorbel", before, select=ORDER, panel="set:Length=10;set:sel=0"))
bpy.context.scene.unit_settings.scale_length = 1.0

# World space by default, as Blender's ruler measures: on an object turned, stretched
# unevenly and moved, the pairs get world distances of the length, and "Local" gives
# what quorbel-host gives on the object's own coordinates.
TURNED = Matrix.Translation((1.0, -2.0, 0.5)) @ Matrix.Rotation(0.6, 4, (1.0, 2.0, 0.5)) @ \
    Matrix.Diagonal((2.0, 0.5, 3.0, 1.0))


def world_distance(a, b):
    return math.dist(a, b)


obj = support.make_mesh(FAN, select=ORDER, matrix=TURNED)
before = support.positions(obj)
result, _ = support.run_operator("quorbel_set_quorbel", length=1.25, pairing="1 : 2")
world = support.world_positions(obj)
for first, second in zip(ORDER[0::2], ORDER[1::2]):
    check(abs(world_distance(world[first], world[second]) - 1.25) < 1e-6,
          "world: pair %d-%d is 1.25 apart in the world (%r)" % (first, second,
                                                               world_distance(world[first], world[second])))
obj = support.make_mesh(FAN, select=ORDER, matrix=TURNED)
support.run_operator("quorbel_set_quorbel", length=1.25, pairing="1 : 2", local=True)
same_as_host("Local", obj, before, support.run_host(host, work_dir, "SetQuorbel", before, select=ORDER,
                                                    panel="set:Length=1.25;set:sel=0"))
# Measured in the world, against quorbel-host on the world's coordinates; Local on the
# object's own.
for local in (False, True):
    obj = support.make_mesh(SQUARE, faces=FACES, select=[0, 1, 2, 3], matrix=TURNED)
    support.run_operator("quorbel_get_length", local=local)
    shown = support.positions(obj) if local else support.world_positions(obj)
    report = support.run_host(host, work_dir, "GetLength", shown, faces=FACES, select=[0, 1, 2, 3])
    check(abs(float(last_copied("quorbel_get_length")) - float(report["clipboard"])) <= 1e-12 *
          float(report["clipboard"]), "GetLength %s: %s, quorbel-host %s"
          % ("local" if local else "world", last_copied("quorbel_get_length"), report["clipboard"]))
# An object scaled to zero on an axis has no way back from the world.
obj = support.make_mesh(FAN, select=ORDER, matrix=Matrix.Diagonal((1.0, 1.0, 0.0, 1.0)))
before = support.float_bits(support.positions(obj))
result, reports = support.run_operator("quorbel_set_quorbel")
check(result == {'CANCELLED'} and support.float_bits(support.positions(obj)) == before,
      "scaled to zero: nothing moved (%s)" % result)
check(reports == [("Warning", "The object is scaled to zero on an axis: turn on Local to work in its own space")],
      "scaled to zero: says so (%s)" % reports)

# Every object in edit mode is worked on with its own selection; a measurement measures
# the active one and says that the others were left out.
shifted = [(x + 5.0, y, z) for x, y, z in FAN]
first, second = support.make_meshes([dict(points=FAN, select=ORDER), dict(points=shifted, select=ORDER[:5])])
before = [support.positions(first), support.positions(second)]
result, _ = support.run_operator("quorbel_set_div_angle")
for obj, points, order in ((first, before[0], ORDER), (second, before[1], ORDER[:5])):
    same_as_host("two objects: %s" % obj.name, obj, points,
                 support.run_host(host, work_dir, "SetDivAngle", points, select=order))
first, second = support.make_meshes([dict(points=FAN, select=[3]), dict(points=shifted, select=ORDER)])
result, reports = support.run_operator("quorbel_set_div_angle")
check(result == {'FINISHED'} and len(reports) == 2 and reports[1] == ("Warning", "case0: Select at least 4 vertices"),
      "two objects, one refused: the other placed and the refusal named (%s %s)" % (result, reports))
support.make_meshes([dict(points=FAN, select=[0, 1]), dict(points=shifted, select=[0, 1, 2])])
result, reports = support.run_operator("quorbel_get_length")
check(result == {'FINISHED'} and len(reports) == 1 and
      reports[0][1].endswith("(case1, also in Edit Mode with a selection, is left out: only the active object is "
                             "measured)"), "measuring two objects: the other is left out, and said (%s)" % reports)
support.make_meshes([dict(points=FAN, select=[]), dict(points=shifted, select=[0, 1, 2])])
result, reports = support.run_operator("quorbel_get_length")
check(result == {'CANCELLED'} and "case1, also in Edit Mode" in reports[0][1],
      "measuring with the selection elsewhere: the warning says why (%s)" % reports)

# Blender's words: Title Case labels that F3 finds by the job, the Modeler's name in each
# tooltip, readable fields, and one "Quorbel" submenu a menu holding what applies there.
JOBS = {"quorbel_set_quorbel": "distance", "quorbel_set_right_angle": "right angle",
        "quorbel_set_vec_by_ellipse_angle": "ellipse", "quorbel_set_div_angle": "divide angle",
        "quorbel_mov_pnt_crv_interp_pos": "interpolate", "quorbel_get_length": "measure length",
        "quorbel_get_angle": "measure angle"}
for cls in quorbel.operators.ALL:
    label = cls.bl_label
    check(label == label.title().replace(" On ", " on "), "%s: Title Case (%r)" % (cls.bl_idname, label))
    check(JOBS[cls.bl_idname.split(".")[1]] in label.lower(), "%s: found by its job (%r)" % (cls.bl_idname, label))
    check("(Modeler: %s)" % quorbel.library.command_name(cls.command) in cls.__doc__,
          "%s: the Modeler's name in the tooltip" % cls.bl_idname)
FIELDS = {"quorbel_set_quorbel": {"length": "Length", "pairing": "Pairing", "to_clipboard": "Copy to Clipboard"},
          "quorbel_set_right_angle": {"angle": "Angle", "mode": "Mode"},
          "quorbel_set_vec_by_ellipse_angle": {"step": "Step"}}
for operator, fields in FIELDS.items():
    properties = getattr(bpy.ops.mesh, operator).get_rna_type().properties
    for identifier, name in fields.items():
        check(properties[identifier].name == name, "%s.%s is %r" % (operator, identifier, properties[identifier].name))
    for prop in properties:
        if prop.identifier != "rna_type" and not prop.is_hidden:
            check(prop.name and prop.name[0].isupper(), "%s.%s has a readable name (%r)"
                  % (operator, prop.identifier, prop.name))
for operator in ("quorbel_set_quorbel", "quorbel_set_vec_by_ellipse_angle"):
    preset = getattr(bpy.ops.mesh, operator).get_rna_type().properties["preset"]
    check(preset.is_enum_flag and all(item.name.strip() for item in preset.enum_items),
          "%s: presets are buttons, none blank, none pressed" % operator)


class RecordingLayout:
    """A stand-in for Blender's layout, which background Blender has none of: it records
    the properties drawn, in any sub-layout."""

    def __init__(self, drawn=None):
        self.drawn = set() if drawn is None else drawn

    def _sub(self, *args, **kwargs):
        return RecordingLayout(self.drawn)

    row = column = split = grid_flow = box = _sub

    def prop(self, data, identifier, **kwargs):
        self.drawn.add(identifier)

    def prop_enum(self, data, identifier, value, **kwargs):
        self.drawn.add(identifier)

    def label(self, **kwargs):
        pass

    def separator(self, **kwargs):
        pass


# A redo panel drawn by the add-on shows every option the operator has.
for cls in quorbel.operators.ALL:
    if "draw" not in cls.__dict__:
        continue
    properties = getattr(bpy.ops.mesh, cls.bl_idname.split(".")[1]).get_rna_type().properties
    shown = {p.identifier for p in properties if p.identifier != "rna_type" and not p.is_hidden}
    layout = RecordingLayout()
    stand_in = types.SimpleNamespace(layout=layout, **{p.identifier: getattr(p, "default", None) for p in properties})
    for name in dir(cls):
        if name in ("first_pair",):
            setattr(stand_in, name, types.MethodType(getattr(cls, name), stand_in))
    cls.draw(stand_in, bpy.context)
    check(layout.drawn == shown, "%s's panel draws %s, its options are %s" % (cls.bl_idname, sorted(layout.drawn),
                                                                             sorted(shown)))


def menu_entries(menu_class, select_mode):
    """The operators a menu's Quorbel submenu holds, drawn into a stand-in layout."""
    class Layout:
        def __init__(self):
            self.entries = []

        def separator(self):
            pass

        def menu(self, idname):
            self.entries.append(idname)

        def operator(self, idname):
            self.entries.append(idname)

    bpy.context.tool_settings.mesh_select_mode = select_mode
    outer = Layout()
    for draw in menu_class._dyn_ui_initialize():
        if getattr(draw, "__module__", "").startswith(quorbel.__name__ + "."):
            draw(types.SimpleNamespace(layout=outer), bpy.context)
    check(len(outer.entries) == 1, "%s: one Quorbel submenu (%s)" % (menu_class.__name__, outer.entries))
    inner = Layout()
    submenu = getattr(bpy.types, outer.entries[0])
    check(submenu.bl_label == "Quorbel", "the submenu is called Quorbel")
    submenu.draw(types.SimpleNamespace(layout=inner, commands=getattr(submenu, "commands", ())), bpy.context)
    return [idname.split(".")[1] for idname in inner.entries]


obj = support.make_mesh(SQUARE, faces=FACES)
ALL_SEVEN = [cls.bl_idname.split(".")[1] for cls in quorbel.operators.ALL]
MENUS = [
    ("the Vertex menu", bpy.types.VIEW3D_MT_edit_mesh_vertices, (True, False, False), ALL_SEVEN),
    ("the vertex context menu", bpy.types.VIEW3D_MT_edit_mesh_context_menu, (True, False, False), ALL_SEVEN),
    ("the edge context menu", bpy.types.VIEW3D_MT_edit_mesh_context_menu, (False, True, False),
     ["quorbel_get_length", "quorbel_get_angle"]),
    ("the face context menu", bpy.types.VIEW3D_MT_edit_mesh_context_menu, (False, False, True),
     ["quorbel_get_length"]),
]
for name, menu, select_mode, expected in MENUS:
    entries = menu_entries(menu, select_mode)
    check(sorted(entries) == sorted(expected), "%s holds %s, expected %s" % (name, entries, expected))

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
