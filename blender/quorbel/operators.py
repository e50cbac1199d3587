# One edit-mode operator per command: read each object's selection, compute in the library
# (in world space unless "Local" is on), then write the moved vertices or report the
# measured value. A refusal changes nothing in that object.
# SPDX-License-Identifier: GPL-3.0-or-later
import array
import itertools

import bmesh
import bpy

from . import library as qg
from . import selection
from . import words


# The enumerations' items, made once the library is loaded; Blender keeps no copy of them.
_ITEMS = {}


def _objects_in_edit_mode(context):
    """The meshes in edit mode, each once, the active object first."""
    active = context.edit_object
    others = [o for o in context.objects_in_mode_unique_data if o.type == 'MESH' and o != active]
    return ([active] if active is not None and active.type == 'MESH' else []) + others


def _has_selection(obj):
    return obj.data.total_vert_sel > 0


class _EditModeCommand:
    command = None

    local: bpy.props.BoolProperty(
        name="Local", description="Measure and place in the object's own space, not the world's")

    @classmethod
    def poll(cls, context):
        obj = context.edit_object
        return context.mode == 'EDIT_MESH' and obj is not None and obj.type == 'MESH'

    def where(self, obj):
        """The object's placement in the world as the library takes it, None for none."""
        return None if self.local else qg.placement(obj.matrix_world)


class _PlacingCommand(_EditModeCommand):
    bl_options = {'REGISTER', 'UNDO'}

    def execute(self, context):
        objects = [o for o in _objects_in_edit_mode(context) if _has_selection(o)]
        if not objects:
            self.report({'WARNING'}, words.refusal(self.command, qg.TOO_FEW, 'VERT'))
            return {'CANCELLED'}
        said = []
        refused = []
        for obj in objects:
            text, placed = self.run_on(obj, first=obj is objects[0])
            name = obj.name if len(objects) > 1 else None
            if not placed:
                refused.append(text if name is None else "%s: %s" % (name, text))
            elif text:
                said.append(text if name is None else "%s: %s" % (name, text))
        if len(refused) == len(objects):
            self.report({'WARNING'}, "; ".join(refused))
            return {'CANCELLED'}
        if said:
            self.report({'INFO'}, "; ".join(said))
        if refused:
            self.report({'WARNING'}, "; ".join(refused))
        return {'FINISHED'}

    def run_on(self, obj, first):
        """(what to say, whether it placed) for one object; `first` for the one whose
        values the options show."""
        mesh = obj.data
        bm = bmesh.from_edit_mesh(mesh)
        vertices, coordinates, index_order = selection.ordered_points(obj, bm)
        note = words.INDEX_ORDER_NOTE if index_order else None
        where = self.where(obj)
        if qg.place(coordinates, where) != qg.OK:
            return words.with_note(words.refusal(self.command, qg.OUT_OF_RANGE, 'VERT'), note), False
        points = qg.Points(coordinates)
        result = self.place(points, first)
        if result == qg.OK:
            result = qg.place(points.coordinates, where, back=True)
        if result != qg.OK:
            return words.with_note(words.refusal(self.command, result, 'VERT'), note), False
        moved = points.moved_positions()
        if moved is None:
            return words.with_note(words.refusal(self.command, qg.OUT_OF_RANGE, 'VERT'), note), False
        selection.write_positions(vertices, points.moved, moved)
        bmesh.update_edit_mesh(mesh, loop_triangles=False, destructive=False)
        return "; ".join(t for t in (points.message_text(), note) if t), True


def _draw_presets(layout, operator, items, columns):
    """The presets as rows of buttons beside their label, where a property's row puts its
    label and value (in a layout with property split on, and no decorators)."""
    split = layout.split(factor=0.4)
    label = split.row()
    label.alignment = 'RIGHT'
    label.label(text="Presets")
    buttons = split.column(align=True)
    buttons.use_property_split = False
    for start in range(0, len(items), columns):
        row = buttons.row(align=True)
        for identifier, name, _ in items[start:start + columns]:
            row.prop_enum(operator, "preset", identifier, text=name)


def _take_preset(operator):
    """The preset button pressed in the redo panel, as its identifier, or None. The buttons
    set a flag that is cleared once taken, so none stays pressed and the field stays free."""
    chosen = operator.preset
    if not chosen:
        return None
    operator.preset = set()
    return next(iter(chosen))


class MESH_OT_quorbel_set_quorbel(_PlacingCommand, bpy.types.Operator):
    """Give pairs of selected vertices an exact distance: the second of each pair moves along the line from the first (Modeler: SetQuorbel)"""
    bl_idname = "mesh.quorbel_set_quorbel"
    bl_label = "Set Distance"
    command = qg.SET_QUORBEL

    length: bpy.props.FloatProperty(name="Length", subtype='DISTANCE', unit='LENGTH', precision=5,
                                    description="The distance each pair gets")
    initial: bpy.props.EnumProperty(name="Length From", items=[],
                                    description="Where the length comes from")
    pairing: bpy.props.EnumProperty(name="Pairing", items=[], description="How the selected vertices are paired")
    preset: bpy.props.EnumProperty(name="Presets", items=[], options={'ENUM_FLAG'},
                                   description="A preset length, in real units whatever the scene's unit scale")
    to_clipboard: bpy.props.BoolProperty(name="Copy to Clipboard", description="Also put the length on the clipboard")

    def invoke(self, context, event):
        # Preselected by the count, as the Modeler's panel does: "1:n/2" for odd, "1 : 2" for even.
        if not self.properties.is_property_set("pairing"):
            items = qg.list_items(qg.LIST_SET_QUORBEL_PAIRING)
            self.pairing = items[qg.preselected_pairing(context.edit_object.data.total_vert_sel)]
        return self.execute(context)

    def execute(self, context):
        chosen = _take_preset(self)
        if chosen is not None:
            presets = dict(zip(qg.list_items(qg.LIST_SET_QUORBEL_PRESETS), qg.list_values(qg.LIST_SET_QUORBEL_PRESETS)))
            # A preset is a real length: metres into the scene's units.
            self.length = presets[chosen] / context.scene.unit_settings.scale_length
            self.initial = qg.list_items(qg.LIST_SET_QUORBEL_INITIAL)[1]
        self._clipboard = None
        result = super().execute(context)
        if self._clipboard is not None and 'FINISHED' in result:
            context.window_manager.clipboard = self._clipboard
        return result

    def first_pair(self):
        return self.initial == qg.list_items(qg.LIST_SET_QUORBEL_INITIAL)[0]

    def place(self, points, first):
        lib = qg.load()
        length = self.length
        if self.first_pair():
            # The first pair's own length, in double precision, so its points stay put.
            result, length = qg.first_pair_length(points)
            if result != qg.OK:
                return result
            if first:
                self.length = length
        pairing = qg.list_items(qg.LIST_SET_QUORBEL_PAIRING).index(self.pairing)
        coordinates, count, work = points.args()
        result = lib.qg_set_quorbel(coordinates, count, pairing, length, work, points.moved_pointer())
        if result == qg.OK and self.to_clipboard and first:
            self._clipboard = qg.format_value(length)
        return result

    def draw(self, context):
        layout = self.layout
        layout.use_property_split = True
        layout.use_property_decorate = False
        layout.row().prop(self, "initial", expand=True)
        row = layout.row()
        row.enabled = not self.first_pair()
        row.prop(self, "length")
        _draw_presets(layout, self, _ITEMS["length presets"], 3)
        layout.prop(self, "pairing")
        layout.prop(self, "to_clipboard")
        layout.prop(self, "local")


class MESH_OT_quorbel_set_right_angle(_PlacingCommand, bpy.types.Operator):
    """Square the corner at the middle of each three selected vertices, align later vertices with the first corner's plane or normal, or turn each third vertex to an angle (Modeler: SetRightAngle)"""
    bl_idname = "mesh.quorbel_set_right_angle"
    bl_label = "Set Right Angle"
    command = qg.SET_RIGHT_ANGLE

    mode: bpy.props.EnumProperty(name="Mode", items=[], description="How the corner is squared or the vertices aligned")
    angle: bpy.props.FloatProperty(name="Angle", precision=3, description="Turn to Angle: the angle from the first "
                                   "edge, in degrees")

    def place(self, points, first):
        mode = qg.list_items(qg.LIST_SET_RIGHT_ANGLE_MODES).index(self.mode)
        coordinates, count, work = points.args()
        return qg.load().qg_set_right_angle(coordinates, count, mode, self.angle, work, points.moved_pointer(),
                                            points.message, qg.MESSAGE_CAPACITY)

    def draw(self, context):
        layout = self.layout
        layout.use_property_split = True
        layout.use_property_decorate = False
        layout.prop(self, "mode")
        row = layout.row()
        row.active = self.mode == "rotCB"
        row.prop(self, "angle", text="Angle (°)")
        layout.prop(self, "local")


class MESH_OT_quorbel_set_vec_by_ellipse_angle(_PlacingCommand, bpy.types.Operator):
    """Lay the fourth and later selected vertices on the quarter ellipse about the second, through the first and the third, by an angle step (Modeler: SetVecByEllipseAngle)"""
    bl_idname = "mesh.quorbel_set_vec_by_ellipse_angle"
    bl_label = "Place on Ellipse"
    command = qg.SET_VEC_BY_ELLIPSE_ANGLE

    step: bpy.props.FloatProperty(name="Step", precision=3, description="The angle between one vertex and the "
                                  "next on the ellipse, in degrees")
    preset: bpy.props.EnumProperty(name="Presets", items=[], options={'ENUM_FLAG'},
                                   description="A preset step, or Even: the step that divides the quarter evenly")

    def execute(self, context):
        chosen = _take_preset(self)
        if chosen is not None:
            steps = dict(zip(qg.list_items(qg.LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS),
                             qg.list_values(qg.LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS)))
            # "var" has no value of its own: it divides the quarter for the active object's
            # count, where there are enough points for the command to place any.
            step = steps[chosen] if steps[chosen] is not None else \
                qg.ellipse_even_step(context.edit_object.data.total_vert_sel)
            if step is not None:
                self.step = step
        return super().execute(context)

    def place(self, points, first):
        coordinates, count, work = points.args()
        return qg.load().qg_set_vec_by_ellipse_angle(coordinates, count, self.step, work, points.moved_pointer(),
                                                     points.message, qg.MESSAGE_CAPACITY)

    def draw(self, context):
        layout = self.layout
        layout.use_property_split = True
        layout.use_property_decorate = False
        layout.prop(self, "step", text="Step (°)")
        _draw_presets(layout, self, _ITEMS["step presets"], 4)
        layout.prop(self, "local")


class MESH_OT_quorbel_set_div_angle(_PlacingCommand, bpy.types.Operator):
    """Spread the fourth and later selected vertices over equal divisions of the angle the first three make, each keeping its distance from the vertex (Modeler: SetDivAngle)"""
    bl_idname = "mesh.quorbel_set_div_angle"
    bl_label = "Divide Angle"
    command = qg.SET_DIV_ANGLE

    def place(self, points, first):
        coordinates, count, work = points.args()
        return qg.load().qg_set_div_angle(coordinates, count, work, points.moved_pointer(), points.message,
                                          qg.MESSAGE_CAPACITY)


class MESH_OT_quorbel_mov_pnt_crv_interp_pos(_PlacingCommand, bpy.types.Operator):
    """Interpolate the fifth and later selected vertices on the curve through the first four, at equal steps from the second to the third (Modeler: MovPntCrvInterpPos)"""
    bl_idname = "mesh.quorbel_mov_pnt_crv_interp_pos"
    bl_label = "Interpolate on Curve"
    command = qg.MOV_PNT_CRV_INTERP_POS

    def place(self, points, first):
        coordinates, count, work = points.args()
        return qg.load().qg_mov_pnt_crv_interp_pos(coordinates, count, work, points.moved_pointer())


class _MeasuringCommand(_EditModeCommand):
    # Measuring changes nothing, so it leaves no undo step.
    bl_options = {'REGISTER'}

    copied: bpy.props.StringProperty(
        name="Copied", options={'HIDDEN', 'SKIP_SAVE'},
        description="The text the last run put on the clipboard, in full precision")

    def execute(self, context):
        obj = context.edit_object
        bm = bmesh.from_edit_mesh(obj.data)
        mode = 'VERT' if 'VERT' in bm.select_mode else 'EDGE' if 'EDGE' in bm.select_mode else 'FACE'
        note = None
        if mode == 'VERT':
            _, coordinates, index_order = selection.ordered_points(obj, bm)
            note = words.INDEX_ORDER_NOTE if index_order else None
            result, value = self.measure_points(self.placed(obj, coordinates))
        elif mode == 'EDGE':
            result, value = self.measure_edges(obj, bm)
        else:
            result, value = self.measure_face(obj, selection.active_face(bm))
        left_out = [o for o in _objects_in_edit_mode(context)[1:] if _has_selection(o)]
        if left_out:
            note = words.with_note(words.left_out(left_out), note) if note else words.left_out(left_out)
        if result != qg.OK:
            self.report({'WARNING'}, words.with_note(words.refusal(self.command, result, mode), note))
            return {'CANCELLED'}
        self.copied = qg.format_value(value)
        context.window_manager.clipboard = self.copied
        # Scripts read the text from the last run's properties, whoever ran it.
        context.window_manager.operator_properties_last(self.bl_idname).copied = self.copied
        self.report({'INFO'}, words.with_note(words.measured(self.command, value, context.scene), note))
        return {'FINISHED'}

    def placed(self, obj, coordinates):
        """The coordinates in the world, unless "Local" is on; None where they would not be finite."""
        return coordinates if qg.place(coordinates, self.where(obj)) == qg.OK else None

    def measure_face(self, obj, face):
        return qg.NO_POLYGON, 0.0


def _edge_positions(edges):
    return array.array("d", (c for e in edges for v in e.verts for c in v.co))


class MESH_OT_quorbel_get_length(_MeasuringCommand, bpy.types.Operator):
    """Measure the path through the selected vertices, the selected edges, or the active face's perimeter, and put the length on the clipboard (Modeler: GetLength)"""
    bl_idname = "mesh.quorbel_get_length"
    bl_label = "Measure Length"
    command = qg.GET_LENGTH

    def measure_points(self, coordinates):
        if coordinates is None:
            return qg.OUT_OF_RANGE, 0.0
        return qg.measure("qg_path_length", coordinates, qg.WORK_DOUBLES_PER_POINT, len(coordinates) // 3)

    def measure_edges(self, obj, bm):
        ends, count = selection.edge_ends(obj, bm)
        ends = self.placed(obj, ends)
        if ends is None:
            return qg.OUT_OF_RANGE, 0.0
        return qg.measure("qg_edge_length_sum", ends, qg.WORK_DOUBLES_PER_EDGE, count)

    def measure_face(self, obj, face):
        if face is None:
            return qg.NO_POLYGON, 0.0
        corners = self.placed(obj, array.array("d", itertools.chain.from_iterable(v.co for v in face.verts)))
        if corners is None:
            return qg.OUT_OF_RANGE, 0.0
        return qg.measure("qg_perimeter", corners, qg.WORK_DOUBLES_PER_POINT, len(face.verts))


class MESH_OT_quorbel_get_angle(_MeasuringCommand, bpy.types.Operator):
    """Measure the angle at the second of three selected vertices, or between two selected edges at the vertex they share, and put it in degrees on the clipboard (Modeler: GetAngle)"""
    bl_idname = "mesh.quorbel_get_angle"
    bl_label = "Measure Angle"
    command = qg.GET_ANGLE

    def measure_points(self, coordinates):
        if coordinates is None:
            return qg.OUT_OF_RANGE, 0.0
        return qg.angle_at_vertex(coordinates[:9], len(coordinates) // 3)

    def measure_edges(self, obj, bm):
        edges = selection.selected_edges(bm)
        if len(edges) < 2:
            return qg.NOT_SHARED, 0.0
        bm.verts.index_update()
        ids = [v.index for e in edges[:2] for v in e.verts]
        ends = self.placed(obj, _edge_positions(edges[:2]))
        if ends is None:
            return qg.OUT_OF_RANGE, 0.0
        return qg.edges_angle(ends, ids)

    def measure_face(self, obj, face):
        return qg.TOO_FEW, 0.0


PLACING = (MESH_OT_quorbel_set_quorbel, MESH_OT_quorbel_set_right_angle, MESH_OT_quorbel_set_vec_by_ellipse_angle,
           MESH_OT_quorbel_set_div_angle, MESH_OT_quorbel_mov_pnt_crv_interp_pos)
MEASURING = (MESH_OT_quorbel_get_length, MESH_OT_quorbel_get_angle)
ALL = PLACING + MEASURING


def fill_items():
    """The enumerations' items and the properties' defaults, from the library, set before
    the classes are registered."""
    _ITEMS.update({"initial": words.initial_items(), "pairing": words.pairing_items(), "modes": words.mode_items(),
                   "length presets": words.length_preset_items(), "step presets": words.step_preset_items()})
    sq = MESH_OT_quorbel_set_quorbel.__annotations__
    initial = qg.list_items(qg.LIST_SET_QUORBEL_INITIAL)
    sq["length"].keywords.update(default=qg.initial_value(qg.INITIAL_SET_QUORBEL_LENGTH))
    sq["initial"].keywords.update(items=_ITEMS["initial"],
                                  default=initial[int(qg.initial_value(qg.INITIAL_SET_QUORBEL_INITIAL_CHOICE))])
    sq["pairing"].keywords.update(items=_ITEMS["pairing"], default=qg.list_items(qg.LIST_SET_QUORBEL_PAIRING)[0])
    sq["preset"].keywords.update(items=_ITEMS["length presets"], default=set())

    ra = MESH_OT_quorbel_set_right_angle.__annotations__
    modes = qg.list_items(qg.LIST_SET_RIGHT_ANGLE_MODES)
    ra["mode"].keywords.update(items=_ITEMS["modes"],
                               default=modes[int(qg.initial_value(qg.INITIAL_SET_RIGHT_ANGLE_MODE))])
    ra["angle"].keywords.update(default=qg.initial_value(qg.INITIAL_SET_RIGHT_ANGLE_ANGLE))

    el = MESH_OT_quorbel_set_vec_by_ellipse_angle.__annotations__
    el["step"].keywords.update(default=qg.initial_value(qg.INITIAL_SET_VEC_BY_ELLIPSE_ANGLE_STEP))
    el["preset"].keywords.update(items=_ITEMS["step presets"], default=set())
