# What the Blender tests share: the add-on loaded from the build, meshes made in edit mode
# with an ordered selection, and quorbel-host run on the same mesh as OBJ.
import json
import os
import struct
import subprocess
import sys
import tempfile

import bmesh
import bpy


def arguments():
    """The test's arguments after Blender's "--"."""
    return sys.argv[sys.argv.index("--") + 1:]


def fresh_scene():
    if bpy.context.object is not None and bpy.context.object.mode != 'OBJECT':
        bpy.ops.object.mode_set(mode='OBJECT')
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)


def make_mesh(points, edges=(), faces=(), select=(), history=True, select_mode='VERT', matrix=None):
    """An object in edit mode with these vertices; `select` are selected in that order,
    through the selection history when `history` is true: vertex indices, edges as pairs
    of vertex indices, or face indices, by `select_mode`. `matrix` places it in the world."""
    return make_meshes([dict(points=points, edges=edges, faces=faces, select=select, matrix=matrix)],
                       history=history, select_mode=select_mode)[0]


def make_meshes(objects, history=True, select_mode='VERT'):
    """Objects in edit mode together, the first active: each a dict of make_mesh's
    arguments (points, and edges, faces, select, matrix where wanted)."""
    fresh_scene()
    made = []
    for number, spec in enumerate(objects):
        mesh = bpy.data.meshes.new("case%d" % number)
        mesh.from_pydata([tuple(p) for p in spec["points"]], list(spec.get("edges", ())), list(spec.get("faces", ())))
        obj = bpy.data.objects.new("case%d" % number, mesh)
        if spec.get("matrix") is not None:
            obj.matrix_world = spec["matrix"]
        bpy.context.scene.collection.objects.link(obj)
        obj.select_set(True)
        made.append(obj)
    bpy.context.view_layer.objects.active = made[0]
    bpy.ops.object.mode_set(mode='EDIT')
    bpy.context.tool_settings.mesh_select_mode = (select_mode == 'VERT', select_mode == 'EDGE', select_mode == 'FACE')
    for obj, spec in zip(made, objects):
        _select(obj.data, spec.get("select", ()), history, select_mode)
    return made


def _select(mesh, select, history, select_mode):
    bm = bmesh.from_edit_mesh(mesh)
    for element in bm.verts[:] + bm.edges[:] + bm.faces[:]:
        element.select = False
    bm.select_history.clear()
    bm.verts.ensure_lookup_table()
    bm.edges.ensure_lookup_table()
    bm.faces.ensure_lookup_table()
    if select_mode == 'EDGE':
        by_points = {frozenset(v.index for v in e.verts): e for e in bm.edges}
        chosen = [by_points[frozenset(pair)] for pair in select]
    else:
        table = bm.verts if select_mode == 'VERT' else bm.faces
        chosen = [table[i] for i in select]
    for element in chosen:
        element.select = True
        if history:
            bm.select_history.add(element)
    if select_mode == 'FACE' and select:
        bm.faces.active = bm.faces[select[0]]
    bm.select_flush_mode()
    bmesh.update_edit_mesh(mesh)


def positions(obj):
    bm = bmesh.from_edit_mesh(obj.data)
    return [tuple(v.co) for v in bm.verts]


def world_positions(obj):
    """The object's vertices in the world, in double precision."""
    m = [[float(c) for c in row] for row in obj.matrix_world]
    return [tuple(m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] for r in range(3)) for p in positions(obj)]


def float_bits(points):
    return b"".join(struct.pack("<3f", *p) for p in points)


def to_float(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def write_obj(path, points, faces=()):
    with open(path, "w") as out:
        for p in points:
            # repr of a float's double value reads back as exactly that value.
            out.write("v %r %r %r\n" % tuple(p))
        for f in faces:
            out.write("f %s\n" % " ".join(str(i + 1) for i in f))


def run_host(host, work_dir, command, points, faces=(), select=None, select_edges=None, select_polygons=None,
             panel=None):
    """quorbel-host's JSON report of the command on the mesh."""
    mesh = os.path.join(work_dir, "case.obj")
    write_obj(mesh, points, faces)
    args = [host, "run", command, "--mesh", mesh, "--json"]
    if select is not None:
        args += ["--select", ",".join(str(i) for i in select)]
    if select_edges is not None:
        args += ["--select-edges", ",".join("%d-%d" % e for e in select_edges)]
    if select_polygons is not None:
        args += ["--select-polygons", ",".join(str(i) for i in select_polygons)]
    if panel is not None:
        args += ["--panel", panel]
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode not in (0, 5):
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), done.returncode, done.stderr))
    return json.loads(done.stdout)


def run_operator(operator, **properties):
    """The operator's result and the reports Blender printed for it, as (kind, text): in
    the background Blender prints every report on its standard output."""
    sys.stdout.flush()
    saved = os.dup(1)
    with tempfile.TemporaryFile() as captured:
        os.dup2(captured.fileno(), 1)
        try:
            result = getattr(bpy.ops.mesh, operator)('EXEC_DEFAULT', **properties)
        finally:
            sys.stdout.flush()
            os.dup2(saved, 1)
            os.close(saved)
        captured.seek(0)
        printed = captured.read().decode("utf-8")
    reports = []
    for line in printed.splitlines():
        kind, _, text = line.partition(": ")
        if kind in ("Info", "Warning", "Error"):
            reports.append((kind, text))
    sys.stdout.write(printed)
    return result, reports


def load_addon(where):
    """The add-on's package, not registered: from the folder `where` that holds it, or, for
    "extension", the one Blender installed as an extension into the profile."""
    if where != "extension":
        sys.path.insert(0, where)
        import quorbel
        return quorbel
    import addon_utils
    module = "bl_ext.user_default.quorbel"
    # Enabled and disabled again: Blender's own way to import an extension, which leaves
    # it imported and not registered.
    addon_utils.enable(module, default_set=False, handle_error=None)
    addon_utils.disable(module, default_set=False)
    package = sys.modules[module]
    profile = os.path.realpath(os.environ["BLENDER_USER_RESOURCES"])
    if not os.path.realpath(package.__file__).startswith(profile + os.sep):
        raise RuntimeError("the extension is not the profile's own: %s" % package.__file__)
    return package


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def finish():
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("all passed")
