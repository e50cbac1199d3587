# The geometry library beside the add-on, loaded with ctypes, and its calls in Python's terms.
import array
import ctypes
import os
import sys

# The file the build puts beside this one, per platform.
_FILE_NAMES = {"linux": "libquorbel_geometry.so", "win32": "quorbel_geometry.dll"}
ABI_VERSION = 1
WORK_DOUBLES_PER_POINT = 4
WORK_DOUBLES_PER_EDGE = 12
MESSAGE_CAPACITY = 128

# Results, as the header numbers them.
OK = 0
TOO_FEW = 1
NO_POLYGON = 7
OUT_OF_RANGE = 9

# Commands, lists, texts and initial values, as the header numbers them.
SET_QUORBEL, SET_RIGHT_ANGLE, SET_VEC_BY_ELLIPSE_ANGLE, SET_DIV_ANGLE, GET_LENGTH, GET_ANGLE, MOV_PNT_CRV_INTERP_POS = range(7)
LIST_SET_QUORBEL_INITIAL, LIST_SET_QUORBEL_PAIRING, LIST_SET_QUORBEL_PRESETS, LIST_SET_RIGHT_ANGLE_MODES, LIST_ELLIPSE_STEPS = range(5)
(TEXT_SET_QUORBEL_TITLE, TEXT_SET_QUORBEL_LENGTH_LABEL, TEXT_SET_QUORBEL_PAIRING_LABEL, TEXT_SET_QUORBEL_CLIPBOARD_LABEL,
 TEXT_SET_RIGHT_ANGLE_TITLE, TEXT_SET_RIGHT_ANGLE_ANGLE_LABEL, TEXT_ELLIPSE_TITLE, TEXT_ELLIPSE_ANGLE_LABEL,
 TEXT_COPIED) = range(9)
(INITIAL_SET_QUORBEL_LENGTH, INITIAL_SET_QUORBEL_CHOICE, INITIAL_SET_RIGHT_ANGLE_MODE, INITIAL_SET_RIGHT_ANGLE_ANGLE,
 INITIAL_ELLIPSE_STEP) = range(5)

_c_double_p = ctypes.POINTER(ctypes.c_double)
_c_uint8_p = ctypes.POINTER(ctypes.c_uint8)
_c_int32_p = ctypes.POINTER(ctypes.c_int32)
_c_float_p = ctypes.POINTER(ctypes.c_float)
_c_int64_p = ctypes.POINTER(ctypes.c_int64)
_i32 = ctypes.c_int32
_SIGNATURES = {
    "qg_abi_version": (_i32, []),
    "qg_version": (ctypes.c_char_p, []),
    "qg_command_name": (ctypes.c_char_p, [_i32]),
    "qg_command_minimum": (_i32, [_i32]),
    "qg_refusal_text": (ctypes.c_char_p, [_i32, _i32]),
    "qg_text": (ctypes.c_char_p, [_i32]),
    "qg_list_count": (_i32, [_i32]),
    "qg_list_item": (ctypes.c_char_p, [_i32, _i32]),
    "qg_list_value": (ctypes.c_double, [_i32, _i32]),
    "qg_initial_value": (ctypes.c_double, [_i32]),
    "qg_set_quorbel": (_i32, [_c_double_p, _i32, _i32, ctypes.c_double, _c_double_p, _c_uint8_p]),
    "qg_first_pair_length": (ctypes.c_double, [_c_double_p, _i32, _c_double_p]),
    "qg_preselected_pairing": (_i32, [_i32]),
    "qg_set_right_angle": (_i32, [_c_double_p, _i32, _i32, ctypes.c_double, _c_double_p, _c_uint8_p,
                                  ctypes.c_char_p, _i32]),
    "qg_set_vec_by_ellipse_angle": (_i32, [_c_double_p, _i32, ctypes.c_double, _c_double_p, _c_uint8_p,
                                           ctypes.c_char_p, _i32]),
    "qg_ellipse_even_step": (ctypes.c_double, [_i32]),
    "qg_set_div_angle": (_i32, [_c_double_p, _i32, _c_double_p, _c_uint8_p, ctypes.c_char_p, _i32]),
    "qg_mov_pnt_crv_interp_pos": (_i32, [_c_double_p, _i32, _c_double_p, _c_uint8_p]),
    "qg_path_length": (_i32, [_c_double_p, _i32, _c_double_p, _c_double_p]),
    "qg_perimeter": (_i32, [_c_double_p, _i32, _c_double_p, _c_double_p]),
    "qg_edge_length_sum": (_i32, [_c_double_p, _i32, _c_double_p, _c_double_p]),
    "qg_angle_at_vertex": (_i32, [_c_double_p, _i32, _c_double_p]),
    "qg_edges_angle": (_i32, [_c_double_p, _c_int64_p, _c_double_p]),
    "qg_format_value": (_i32, [ctypes.c_double, ctypes.c_char_p, _i32]),
    "qg_scatter_points": (_i32, [_c_double_p, _c_uint8_p, _c_int32_p, _i32, _c_float_p, _i32, _c_int32_p]),
}

_library = None


def library_path():
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), _FILE_NAMES.get(sys.platform, "libquorbel_geometry.so"))


def load():
    """The loaded library; raises OSError when it is missing or of another ABI."""
    global _library
    if _library is None:
        loaded = ctypes.CDLL(library_path())
        for name, (restype, argtypes) in _SIGNATURES.items():
            function = getattr(loaded, name)
            function.restype = restype
            function.argtypes = argtypes
        if loaded.qg_abi_version() != ABI_VERSION:
            raise OSError("%s has ABI %d, the add-on needs %d" % (library_path(), loaded.qg_abi_version(), ABI_VERSION))
        _library = loaded
    return _library


def _text(raw):
    return None if raw is None else raw.decode("utf-8")


def _pointer(buffer, ctype):
    # ctypes cannot map an empty buffer; no call reads one.
    if len(buffer) == 0:
        return None
    return (ctype * len(buffer)).from_buffer(buffer)


def doubles(buffer):
    return ctypes.cast(_pointer(buffer, ctypes.c_double), _c_double_p)


def command_name(command):
    return _text(load().qg_command_name(command))


def command_minimum(command):
    return load().qg_command_minimum(command)


def refusal_text(command, result):
    return _text(load().qg_refusal_text(command, result))


def text(which):
    return _text(load().qg_text(which))


def list_items(which):
    lib = load()
    return [_text(lib.qg_list_item(which, i)) for i in range(lib.qg_list_count(which))]


def list_values(which):
    lib = load()
    return [lib.qg_list_value(which, i) for i in range(lib.qg_list_count(which))]


def initial_value(which):
    return load().qg_initial_value(which)


def format_value(value):
    """The clipboard's text of a measured value; None when it is not finite."""
    out = ctypes.create_string_buffer(40)
    return out.value.decode("ascii") if load().qg_format_value(value, out, len(out)) == OK else None


class Points:
    """Positions in the order of the selection, as doubles, with the library's work block
    and the marks of the points a command moved."""

    def __init__(self, flat_positions):
        self.coordinates = array.array("d", flat_positions)
        self.count = len(self.coordinates) // 3
        self.work = array.array("d", bytes(8 * WORK_DOUBLES_PER_POINT * (self.count + 1)))
        self.moved = array.array("B", bytes(self.count))
        self.message = ctypes.create_string_buffer(MESSAGE_CAPACITY)

    def args(self):
        return doubles(self.coordinates), self.count, doubles(self.work)

    def moved_pointer(self):
        return ctypes.cast(_pointer(self.moved, ctypes.c_uint8), _c_uint8_p)

    def message_text(self):
        return self.message.value.decode("utf-8")

    def moved_as_floats(self):
        """(indices of the moved points, their positions rounded to floats, flat), or None
        when a position is beyond the floats."""
        lib = load()
        order = array.array("i", range(self.count))
        floats = array.array("f", bytes(4 * 3 * self.count))
        written = ctypes.c_int32(0)
        result = lib.qg_scatter_points(doubles(self.coordinates), self.moved_pointer(),
                                       ctypes.cast(_pointer(order, ctypes.c_int32), _c_int32_p), self.count,
                                       ctypes.cast(_pointer(floats, ctypes.c_float), _c_float_p), self.count,
                                       ctypes.byref(written))
        if result != OK:
            return None
        indices = [i for i, m in enumerate(self.moved) if m]
        return indices, floats


def measure(function, flat_positions, work_per_item, items):
    """A measurement's result code and value."""
    lib = load()
    coordinates = array.array("d", flat_positions)
    work = array.array("d", bytes(8 * work_per_item * (items + 1)))
    value = ctypes.c_double(0.0)
    result = getattr(lib, function)(doubles(coordinates), items, doubles(work), ctypes.byref(value))
    return result, value.value


def angle_at_vertex(flat_positions, count):
    coordinates = array.array("d", flat_positions)
    value = ctypes.c_double(0.0)
    result = load().qg_angle_at_vertex(doubles(coordinates), count, ctypes.byref(value))
    return result, value.value


def edges_angle(flat_edges, vertex_ids):
    coordinates = array.array("d", flat_edges)
    ids = (ctypes.c_int64 * 4)(*vertex_ids)
    value = ctypes.c_double(0.0)
    result = load().qg_edges_angle(doubles(coordinates), ids, ctypes.byref(value))
    return result, value.value
