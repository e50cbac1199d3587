# What the add-on says in Blender's words: the options' item names, what to select when a
# command cannot run, and measured values in the scene's units. The identifiers stay the
# Modeler's texts, as scripts and key maps name them.
# SPDX-License-Identifier: GPL-3.0-or-later
from bpy.utils import units

from . import library as qg

INDEX_ORDER_NOTE = "the selection history does not hold every selected vertex: taken in index order"

# By the library's identifiers: (name, description).
_INITIAL = {
    "1stSet": ("First Pair", "The first pair's own distance (Modeler: 1stSet)"),
    "Recent": ("Typed", "The length typed or chosen below (Modeler: Recent)"),
}
_PAIRING = {
    "1 : 2": ("Consecutive", "The first with the second, the third with the fourth, and so on (Modeler: 1 : 2)"),
    "1:n/2": ("Mirrored", "The first with the one before the last, the second with the one before that, and so on "
                          "(Modeler: 1:n/2)"),
    "circle": ("From the First", "The first with every other one (Modeler: circle)"),
}
_MODES = {
    "nearCB": ("Slide Third", "The third vertex slides parallel to the first edge until the corner is square "
                              "(Modeler: nearCB)"),
    "keepCB": ("Swing Third", "The third vertex swings about the corner, keeping its distance, until the corner is "
                              "square (Modeler: keepCB)"),
    "extCA": ("Along Third to First", "The third vertex slides along the line to the first until the corner is square "
                                      "(Modeler: extCA)"),
    "extBA": ("Corner to Foot", "The corner slides along the first edge to the foot of the perpendicular from the third "
                                "(Modeler: extBA)"),
    "crosNB": ("Onto Normal", "Later vertices onto the first corner's normal through the corner (Modeler: crosNB)"),
    "flatN-": ("Onto Plane", "Later vertices onto the first corner's plane (Modeler: flatN-)"),
    "rotCB": ("Turn to Angle", "The third vertex turns about the corner to Angle from the first edge "
                               "(Modeler: rotCB)"),
}
_LENGTH_PRESETS = {
    ".5mm": "0.5 mm", "1mm": "1 mm", "2mm": "2 mm", "5mm": "5 mm", "10mm": "10 mm", "20mm": "20 mm",
}
_STEP_PRESETS = {
    "15": "15°", "22": "22.5°", "30": "30°", "45": "45°", "60": "60°", "67": "67.5°", "75": "75°", "var": "Even",
}


def _items(which, names):
    """The library's list as enumeration items, named here; a new item the add-on has no
    name for stops registration rather than showing the Modeler's shorthand."""
    items = []
    for identifier in qg.list_items(which):
        name, description = names[identifier] if isinstance(names[identifier], tuple) else (names[identifier], "")
        items.append((identifier, name, description))
    return items


def initial_items():
    return _items(qg.LIST_SET_QUORBEL_INITIAL, _INITIAL)


def pairing_items():
    return _items(qg.LIST_SET_QUORBEL_PAIRING, _PAIRING)


def mode_items():
    return _items(qg.LIST_SET_RIGHT_ANGLE_MODES, _MODES)


def length_preset_items():
    return _items(qg.LIST_SET_QUORBEL_PRESETS, _LENGTH_PRESETS)


def step_preset_items():
    return _items(qg.LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS, _STEP_PRESETS)


def _vertices(count):
    return "Select at least %d vertices" % count


def refusal(command, result, select_mode):
    """What the user is told when `command` gives `result` (a refusal) in that select mode."""
    minimum = qg.command_minimum(command)
    if command == qg.GET_ANGLE and select_mode == 'FACE':
        return "Select 3 vertices, or two edges that share a vertex"
    texts = {
        qg.TOO_FEW: _vertices(minimum),
        qg.TOO_FEW_FOR_CORNER: _vertices(minimum + 1) + ": this mode aligns the vertices after the first three",
        qg.NO_PLANE: "The first three selected vertices are in a line: select three that make an angle",
        qg.NO_ELLIPSE: "The first three selected vertices make no ellipse: select two ends and a center that are "
                       "not in a line",
        qg.NOT_SHARED: "Select two edges that share a vertex",
        qg.NO_EDGE: "Select at least 1 edge",
        qg.NO_POLYGON: "Select a face",
        qg.ONE_POINT_POLYGON: "Select a face",
        qg.NO_INVERSE: "The object is scaled to zero on an axis: turn on Local to work in its own space",
    }
    if result == qg.OUT_OF_RANGE:
        if command in (qg.GET_LENGTH, qg.GET_ANGLE):
            return "Nothing measured: the value is beyond the numbers Blender holds"
        return "Nothing moved: a new position would be beyond the coordinates Blender holds"
    return texts.get(result, "Nothing changed")


def with_note(text, note):
    return text if note is None else "%s (%s)" % (text, note)


def left_out(objects):
    if len(objects) == 1:
        return "%s, also in Edit Mode with a selection, is left out: only the active object is measured" % objects[0].name
    return "%d other objects in Edit Mode with a selection are left out: only the active object is measured" % len(objects)


# A length unit chosen in the scene's settings: its symbol and its size in metres.
_LENGTH_UNITS = {
    'KILOMETERS': ("km", 1e3), 'METERS': ("m", 1.0), 'CENTIMETERS': ("cm", 1e-2), 'MILLIMETERS': ("mm", 1e-3),
    'MICROMETERS': ("µm", 1e-6), 'MILES': ("mi", 1609.344), 'FEET': ("'", 0.3048), 'INCHES': ('"', 0.0254),
    'THOU': ("thou", 2.54e-5),
}


def length_text(value, scene):
    """A length in Blender units as the scene shows lengths: in its unit system and unit,
    after its unit scale."""
    settings = scene.unit_settings
    if settings.system == 'NONE':
        return "%.6g" % value
    metres = value * settings.scale_length
    unit = _LENGTH_UNITS.get(settings.length_unit)
    if unit is None:
        return units.to_string(settings.system, 'LENGTH', metres, precision=6).strip()
    symbol, size = unit
    return "%.6g%s%s" % (metres / size, "" if symbol in ("'", '"') else " ", symbol)


def measured(command, value, scene):
    if command == qg.GET_ANGLE:
        return "Angle %s° copied to the clipboard" % ("%.6g" % value)
    return "Length %s copied to the clipboard" % length_text(value, scene)
