# One edit-mode operator per command: read the selection, compute in the library, then
# write the moved vertices or report the measured value. A refusal changes nothing.
# SPDX-License-Identifier: GPL-3.0-or-later
import array
import itertools
import math

import bmesh
import bpy

from . import library as qg
from . import selection


def _enum_items(texts):
    # The item's text is its identifier too, so scripts name the items as the panel does.
    return [(t, t, "") for t in texts]


class _EditModeCommand:
    command = None

    @classmethod
    def poll(cls, context):
        obj = context.edit_object
        return context.mode == 'EDIT_MESH' and obj is not None and obj.type == 'MESH'

    def refuse(self, result, note=None):
        text = qg.refusal_text(self.command, result)
        if text is None:
            # The command refuses without a word in its host; here the user is told.
            name = qg.command_name(self.command)
            if result == qg.TOO_FEW:
                text = "%s: need %d or more" % (name, qg.command_minimum(self.command))
            else:
                text = "%s: nothing changed" % name
        self.report({'WARNING'}, text if note is None else "%s (%s)" % (text, note))
        return {'CANCELLED'}


class _PlacingCommand(_EditModeCommand):
    bl_options = {'REGISTER', 'UNDO'}

    def execute(self, context):
        obj = context.edit_object
        mesh = obj.data
        bm = bmesh.from_edit_mesh(mesh)
        vertices, coordinates, index_order = selection.ordered_points(obj, bm)
        note = selection.INDEX_ORDER_NOTE if index_order else None
        points = qg.Points(coordinates)
        result = self.place(points)
        if result != qg.OK:
            return self.refuse(result, note)
        moved = points.moved_positions()
        if moved is None:
            return self.refuse(qg.OUT_OF_RANGE, note)
        selection.write_positions(vertices, points.moved, moved)
        bmesh.update_edit_mesh(mesh, loop_triangles=False, destructive=False)
        said = [t for t in (points.message_text(), note) if t]
        if said:
            self.report({'INFO'}, "; ".join(said))
        return {'FINISHED'}


def _apply_preset(operator, preset_property, values, target):
    """A preset chosen in the redo panel becomes the value, and the choice is cleared so the
    value can be typed again."""
    chosen = getattr(operator, preset_property)
    if chosen != 'NONE':
        setattr(operator, target, values[chosen])
        setattr(operator, preset_property, 'NONE')


_NO_PRESET = [('NONE', "", "")]


class MESH_OT_quorbel_set_quorbel(_PlacingCommand, bpy.types.Operator):
    """Give pairs of selected points an exact distance: the second point of each pair moves along the line from the first"""
    bl_idname = "mesh.quorbel_set_quorbel"
    bl_label = "SetQuorbel"
    command = qg.SET_QUORBEL

    length: bpy.props.FloatProperty(name="Length", subtype='DISTANCE', unit='LENGTH', precision=5,
                                    description="The distance each pair gets")
    initial: bpy.props.EnumProperty(name="", items=[], description="1stSet: the first pair's own length; Recent: Length")
    pairing: bpy.props.EnumProperty(name="sel", items=[], description="How the selected points are paired")
    preset: bpy.props.EnumProperty(name="Preset", items=[], description="A preset length")
    to_clipboard: bpy.props.BoolProperty(name="ToClipBoard", description="Also put the length on the clipboard")

    def invoke(self, context, event):
        # The panel preselects the pairing by the count: "1:n/2" for odd, "1 : 2" for even.
        if not self.properties.is_property_set("pairing"):
            items = qg.list_items(qg.LIST_SET_QUORBEL_PAIRING)
            self.pairing = items[qg.load().qg_preselected_pairing(context.edit_object.data.total_vert_sel)]
        return self.execute(context)

    def place(self, points):
        presets = dict(zip(qg.list_items(qg.LIST_SET_QUORBEL_PRESETS), qg.list_values(qg.LIST_SET_QUORBEL_PRESETS)))
        _apply_preset(self, "preset", presets, "length")
        lib = qg.load()
        if self.initial == qg.list_items(qg.LIST_SET_QUORBEL_INITIAL)[0]:
            self.length = lib.qg_first_pair_length(*points.args())
        pairing = qg.list_items(qg.LIST_SET_QUORBEL_PAIRING).index(self.pairing)
        coordinates, count, work = points.args()
        result = lib.qg_set_quorbel(coordinates, count, pairing, self.length, work, points.moved_pointer())
        if result == qg.OK and self.to_clipboard:
            text = qg.format_value(self.length)
            if text is not None:
                bpy.context.window_manager.clipboard = text
        return result

    def draw(self, context):
        layout = self.layout
        layout.prop(self, "length")
        row = layout.row()
        # One button an item: expanded, an enumeration without a name of its own would
        # draw its items without theirs.
        for item in qg.list_items(qg.LIST_SET_QUORBEL_INITIAL):
            row.prop_enum(self, "initial", item)
        row.prop(self, "pairing", text=qg.text(qg.TEXT_SET_QUORBEL_PAIRING_LABEL))
        layout.row().prop(self, "preset", expand=True)
        layout.prop(self, "to_clipboard", text=qg.text(qg.TEXT_SET_QUORBEL_CLIPBOARD_LABEL))


class MESH_OT_quorbel_set_right_angle(_PlacingCommand, bpy.types.Operator):
    """Square the corner at the middle of each triple of selected points, align later points with the first corner's plane or normal, or swing each triple's third point to an angle"""
    bl_idname = "mesh.quorbel_set_right_angle"
    bl_label = "SetRightAngle"
    command = qg.SET_RIGHT_ANGLE

    mode: bpy.props.EnumProperty(name="", items=[], description="How the corner is squared or the points aligned")
    angle: bpy.props.FloatProperty(name="rot", subtype='ANGLE', description="rotCB: the angle from BA")

    def place(self, points):
        mode = qg.list_items(qg.LIST_SET_RIGHT_ANGLE_MODES).index(self.mode)
        coordinates, count, work = points.args()
        return qg.load().qg_set_right_angle(coordinates, count, mode, self.angle, work, points.moved_pointer(),
                                            points.message, qg.MESSAGE_CAPACITY)


class MESH_OT_quorbel_set_vec_by_ellipse_angle(_PlacingCommand, bpy.types.Operator):
    """Lay the fourth and later selected points on the quarter ellipse that the first three define, by an angle step"""
    bl_idname = "mesh.quorbel_set_vec_by_ellipse_angle"
    bl_label = "SetVecByEllipseAngle"
    command = qg.SET_VEC_BY_ELLIPSE_ANGLE

    step: bpy.props.FloatProperty(name="rot", subtype='ANGLE', description="The angle step between the points")
    preset: bpy.props.EnumProperty(name="Preset", items=[],
                                   description="A preset step, or var: the step that divides the quarter evenly")

    def place(self, points):
        labels = qg.list_items(qg.LIST_ELLIPSE_STEPS)
        values = qg.list_values(qg.LIST_ELLIPSE_STEPS)
        # "var" has no value of its own: it depends on the selection.
        values = [qg.load().qg_ellipse_even_step(points.count) if math.isnan(v) else v for v in values]
        _apply_preset(self, "preset", dict(zip(labels, values)), "step")
        coordinates, count, work = points.args()
        return qg.load().qg_set_vec_by_ellipse_angle(coordinates, count, self.step, work, points.moved_pointer(),
                                                     points.message, qg.MESSAGE_CAPACITY)

    def draw(self, context):
        self.layout.prop(self, "step")
        self.layout.row().prop(self, "preset", expand=True)


class MESH_OT_quorbel_set_div_angle(_PlacingCommand, bpy.types.Operator):
    """Spread the fourth and later selected points over the equal divisions of the angle the first three make, each keeping its distance from the vertex"""
    bl_idname = "mesh.quorbel_set_div_angle"
    bl_label = "SetDivAngle"
    command = qg.SET_DIV_ANGLE

    def place(self, points):
        coordinates, count, work = points.args()
        return qg.load().qg_set_div_angle(coordinates, count, work, points.moved_pointer(), points.message,
                                          qg.MESSAGE_CAPACITY)


class MESH_OT_quorbel_mov_pnt_crv_interp_pos(_PlacingCommand, bpy.types.Operator):
    """Move the fifth and later selected points onto the cubic Hermite span from the second to the third selected point, at equal steps"""
    bl_idname = "mesh.quorbel_mov_pnt_crv_interp_pos"
    bl_label = "MovPntCrvInterpPos"
    command = qg.MOV_PNT_CRV_INTERP_POS

    def place(self, points):
        coordinates, count, work = points.args()
        return qg.load().qg_mov_pnt_crv_interp_pos(coordinates, count, work, points.moved_pointer())


class _MeasuringCommand(_EditModeCommand):
    # Measuring changes nothing, so it leaves no undo step.
    bl_options = {'REGISTER'}

    def execute(self, context):
        obj = context.edit_object
        bm = bmesh.from_edit_mesh(obj.data)
        modes = bm.select_mode
        note = None
        if 'VERT' in modes:
            _, coordinates, index_order = selection.ordered_points(obj, bm)
            note = selection.INDEX_ORDER_NOTE if index_order else None
            result, value = self.measure_points(coordinates)
        elif 'EDGE' in modes:
            result, value = self.measure_edges(obj, bm)
        else:
            result, value = self.measure_face(selection.active_face(bm))
        if result != qg.OK:
            return self.refuse(result, note)
        text = qg.format_value(value)
        context.window_manager.clipboard = text
        said = "%s %s" % (text, qg.text(qg.TEXT_COPIED))
        self.report({'INFO'}, said if note is None else "%s (%s)" % (said, note))
        return {'FINISHED'}

    def measure_face(self, face):
        return qg.NO_POLYGON, 0.0


def _edge_positions(edges):
    return [c for e in edges for v in e.verts for c in v.co]


class MESH_OT_quorbel_get_length(_MeasuringCommand, bpy.types.Operator):
    """Measure the selection and put the number on the clipboard: the path through the selected points, the sum of the selected edges, or the perimeter of the active face"""
    bl_idname = "mesh.quorbel_get_length"
    bl_label = "GetLength"
    command = qg.GET_LENGTH

    def measure_points(self, coordinates):
        return qg.measure("qg_path_length", coordinates, qg.WORK_DOUBLES_PER_POINT, len(coordinates) // 3)

    def measure_edges(self, obj, bm):
        ends, count = selection.edge_ends(obj, bm)
        return qg.measure("qg_edge_length_sum", ends, qg.WORK_DOUBLES_PER_EDGE, count)

    def measure_face(self, face):
        if face is None:
            return qg.NO_POLYGON, 0.0
        return qg.measure("qg_perimeter", array.array("d", itertools.chain.from_iterable(v.co for v in face.verts)),
                          qg.WORK_DOUBLES_PER_POINT, len(face.verts))


class MESH_OT_quorbel_get_angle(_MeasuringCommand, bpy.types.Operator):
    """Measure the angle in degrees at the second of three selected points, or between two selected edges at the point they share, and put it on the clipboard"""
    bl_idname = "mesh.quorbel_get_angle"
    bl_label = "GetAngle"
    command = qg.GET_ANGLE

    def measure_points(self, coordinates):
        return qg.angle_at_vertex(coordinates[:9], len(coordinates) // 3)

    def measure_edges(self, obj, bm):
        edges = selection.selected_edges(bm)
        if len(edges) < 2:
            return qg.TOO_FEW, 0.0
        bm.verts.index_update()
        ids = [v.index for e in edges[:2] for v in e.verts]
        return qg.edges_angle(_edge_positions(edges[:2]), ids)


PLACING = (MESH_OT_quorbel_set_quorbel, MESH_OT_quorbel_set_right_angle, MESH_OT_quorbel_set_vec_by_ellipse_angle,
           MESH_OT_quorbel_set_div_angle, MESH_OT_quorbel_mov_pnt_crv_interp_pos)
MEASURING = (MESH_OT_quorbel_get_length, MESH_OT_quorbel_get_angle)
ALL = PLACING + MEASURING


def fill_items():
    """The enumerations' items and the properties' labels and defaults, from the library,
    set before the classes are registered."""
    sq = MESH_OT_quorbel_set_quorbel.__annotations__
    initial = qg.list_items(qg.LIST_SET_QUORBEL_INITIAL)
    pairing = qg.list_items(qg.LIST_SET_QUORBEL_PAIRING)
    sq["length"].keywords.update(name=qg.text(qg.TEXT_SET_QUORBEL_LENGTH_LABEL),
                                 default=qg.initial_value(qg.INITIAL_SET_QUORBEL_LENGTH))
    sq["initial"].keywords.update(items=_enum_items(initial),
                                  default=initial[int(qg.initial_value(qg.INITIAL_SET_QUORBEL_CHOICE))])
    sq["pairing"].keywords.update(name=qg.text(qg.TEXT_SET_QUORBEL_PAIRING_LABEL), items=_enum_items(pairing),
                                  default=pairing[0])
    sq["preset"].keywords.update(items=_NO_PRESET + _enum_items(qg.list_items(qg.LIST_SET_QUORBEL_PRESETS)),
                                 default='NONE')
    sq["to_clipboard"].keywords.update(name=qg.text(qg.TEXT_SET_QUORBEL_CLIPBOARD_LABEL))

    ra = MESH_OT_quorbel_set_right_angle.__annotations__
    modes = qg.list_items(qg.LIST_SET_RIGHT_ANGLE_MODES)
    ra["mode"].keywords.update(items=_enum_items(modes),
                               default=modes[int(qg.initial_value(qg.INITIAL_SET_RIGHT_ANGLE_MODE))])
    ra["angle"].keywords.update(name=qg.text(qg.TEXT_SET_RIGHT_ANGLE_ANGLE_LABEL),
                                default=qg.initial_value(qg.INITIAL_SET_RIGHT_ANGLE_ANGLE))

    el = MESH_OT_quorbel_set_vec_by_ellipse_angle.__annotations__
    el["step"].keywords.update(name=qg.text(qg.TEXT_ELLIPSE_ANGLE_LABEL),
                               default=qg.initial_value(qg.INITIAL_ELLIPSE_STEP))
    el["preset"].keywords.update(items=_NO_PRESET + _enum_items(qg.list_items(qg.LIST_ELLIPSE_STEPS)),
                                 default='NONE')
