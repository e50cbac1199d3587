# The geometry library beside the add-on, loaded with ctypes, and its calls in Python's terms.
# SPDX-License-Identifier: GPL-3.0-or-later
import array
import ctypes
import mmap
import os
import platform
import time

# The library's constants by the header's names, which the build writes from it.
from .header import *  # noqa: F401,F403
from .header import ABI_VERSION, NO_VALUE, OK

# The file the build puts beside this one, per platform, as Blender's manifest names them.
_FILE_NAMES = {"linux-x64": "libquorbel_geometry.so", "windows-x64": "quorbel_geometry.dll"}
MESSAGE_CAPACITY = 128

_c_double_p = ctypes.POINTER(ctypes.c_double)
_c_uint8_p = ctypes.POINTER(ctypes.c_uint8)
_c_int32_p = ctypes.POINTER(ctypes.c_int32)
_c_float_p = ctypes.POINTER(ctypes.c_float)
_c_int64_p = ctypes.POINTER(ctypes.c_int64)
_c_char_pp = ctypes.POINTER(ctypes.c_char_p)
_i32 = ctypes.c_int32
_SIGNATURES = {
    "qg_abi_version": (_i32, []),
    "qg_version": (ctypes.c_char_p, []),
    "qg_result_text": (ctypes.c_char_p, [_i32]),
    "qg_command_name": (_i32, [_i32, _c_char_pp]),
    "qg_command_minimum": (_i32, [_i32, _c_int32_p]),
    "qg_list_count": (_i32, [_i32, _c_int32_p]),
    "qg_list_item": (_i32, [_i32, _i32, _c_char_pp]),
    "qg_list_value": (_i32, [_i32, _i32, _c_double_p]),
    "qg_initial_value": (_i32, [_i32, _c_double_p]),
    "qg_set_quorbel": (_i32, [_c_double_p, _i32, _i32, ctypes.c_double, _c_double_p, _c_uint8_p]),
    "qg_first_pair_length": (_i32, [_c_double_p, _i32, _c_double_p, _c_double_p]),
    "qg_preselected_pairing": (_i32, [_i32, _c_int32_p]),
    "qg_set_right_angle": (_i32, [_c_double_p, _i32, _i32, ctypes.c_double, _c_double_p, _c_uint8_p,
                                  ctypes.c_char_p, _i32]),
    "qg_set_vec_by_ellipse_angle": (_i32, [_c_double_p, _i32, ctypes.c_double, _c_double_p, _c_uint8_p,
                                           ctypes.c_char_p, _i32]),
    "qg_ellipse_even_step": (_i32, [_i32, _c_double_p]),
    "qg_set_div_angle": (_i32, [_c_double_p, _i32, _c_double_p, _c_uint8_p, ctypes.c_char_p, _i32]),
    "qg_mov_pnt_crv_interp_pos": (_i32, [_c_double_p, _i32, _c_double_p, _c_uint8_p]),
    "qg_path_length": (_i32, [_c_double_p, _i32, _c_double_p, _c_double_p]),
    "qg_perimeter": (_i32, [_c_double_p, _i32, _c_double_p, _c_double_p]),
    "qg_edge_length_sum": (_i32, [_c_double_p, _i32, _c_double_p, _c_double_p]),
    "qg_angle_at_vertex": (_i32, [_c_double_p, _i32, _c_double_p]),
    "qg_edges_angle": (_i32, [_c_double_p, _c_int64_p, _c_double_p]),
    "qg_format_value": (_i32, [ctypes.c_double, ctypes.c_char_p, _i32]),
    "qg_place_points": (_i32, [_c_double_p, _i32, _c_double_p]),
    "qg_unplace_points": (_i32, [_c_double_p, _i32, _c_double_p]),
    "qg_gather_points": (_i32, [_c_float_p, _i32, _c_int32_p, _i32, _c_double_p]),
    "qg_selected_indices": (_i32, [_c_uint8_p, _i32, _c_int32_p, _c_int32_p]),
    "qg_scatter_points": (_i32, [_c_double_p, _c_uint8_p, _c_int32_p, _i32, _c_float_p, _i32, _c_int32_p]),
}

_library = None


class UnsupportedPlatform(RuntimeError):
    """The package holds no library for the platform Blender runs on."""


def platform_name():
    """This system as Blender's manifest names platforms, such as "linux-x64" or "macos-arm64"."""
    system = platform.system().lower()
    machine = platform.machine().lower()
    system = {"darwin": "macos"}.get(system, system)
    machine = {"x86_64": "x64", "amd64": "x64", "aarch64": "arm64"}.get(machine, machine)
    return "%s-%s" % (system, machine)


def library_path():
    """The library for this platform beside this file; raises UnsupportedPlatform, naming the
    platforms the package holds it for, when there is none."""
    here = os.path.dirname(os.path.abspath(__file__))
    name = _FILE_NAMES.get(platform_name())
    if name is None or not os.path.isfile(os.path.join(here, name)):
        held = [p for p, n in _FILE_NAMES.items() if os.path.isfile(os.path.join(here, n))]
        raise UnsupportedPlatform("Quorbel cannot run on %s: its package holds the geometry library for %s only"
                                  % (platform_name(), " and ".join(held) or "no platform"))
    return os.path.join(here, name)


def load():
    """The loaded library; raises UnsupportedPlatform when the package holds none for this
    platform, and OSError when it cannot be loaded or is of another ABI."""
    global _library
    if _library is None:
        path = library_path()
        loaded = ctypes.CDLL(path)
        # Asked first: a library of another ABI may lack the functions named below.
        loaded.qg_abi_version.restype = _i32
        loaded.qg_abi_version.argtypes = []
        if loaded.qg_abi_version() != ABI_VERSION:
            raise OSError("%s has ABI %d, the add-on needs %d" % (path, loaded.qg_abi_version(), ABI_VERSION))
        for name, (restype, argtypes) in _SIGNATURES.items():
            function = getattr(loaded, name)
            function.restype = restype
            function.argtypes = argtypes
        _library = loaded
    return _library


def _text(raw):
    return None if raw is None else raw.decode("utf-8")


def _pointer(buffer, ctype):
    # ctypes cannot map an empty buffer; no call reads one.
    size = memoryview(buffer).nbytes
    if size == 0:
        return None
    return (ctype * (size // ctypes.sizeof(ctype))).from_buffer(buffer)


def doubles(buffer):
    return ctypes.cast(_pointer(buffer, ctypes.c_double), _c_double_p)


class LibraryError(RuntimeError):
    """A call the add-on makes that the library refused: the add-on's own fault."""


def _answer(call, ctype, *args):
    """The value a query hands back; LibraryError naming the result where it gives none."""
    value = ctype()
    result = call(*args, ctypes.byref(value))
    if result != OK:
        raise LibraryError("%s%s: %s" % (call.__name__, args, _text(load().qg_result_text(result))))
    return value.value


def command_name(command):
    return _text(_answer(load().qg_command_name, ctypes.c_char_p, command))


def command_minimum(command):
    return _answer(load().qg_command_minimum, ctypes.c_int32, command)


def list_items(which):
    lib = load()
    return [_text(_answer(lib.qg_list_item, ctypes.c_char_p, which, i))
            for i in range(_answer(lib.qg_list_count, ctypes.c_int32, which))]


def list_values(which):
    """The items' values, None for an item without one of its own ("var")."""
    lib = load()
    values = []
    for i in range(_answer(lib.qg_list_count, ctypes.c_int32, which)):
        value = ctypes.c_double()
        told = lib.qg_list_value(which, i, ctypes.byref(value))
        if told not in (OK, NO_VALUE):
            raise LibraryError("qg_list_value(%d, %d): %s" % (which, i, _text(lib.qg_result_text(told))))
        values.append(value.value if told == OK else None)
    return values


def initial_value(which):
    return _answer(load().qg_initial_value, ctypes.c_double, which)


def preselected_pairing(count):
    return _answer(load().qg_preselected_pairing, ctypes.c_int32, count)


def ellipse_even_step(count):
    """The step that divides the quarter ellipse evenly, or None below the command's minimum."""
    step = ctypes.c_double()
    return step.value if load().qg_ellipse_even_step(count, ctypes.byref(step)) == OK else None


def format_value(value):
    """The clipboard's text of a measured value; None when it is not finite."""
    out = ctypes.create_string_buffer(40)
    return out.value.decode("ascii") if load().qg_format_value(value, out, len(out)) == OK else None


def placement(matrix):
    """An object's 4x4 matrix as the library takes it: its first three rows, or None for the
    identity, which leaves every point as it is."""
    rows = [float(c) for row in matrix[:3] for c in row]
    return None if rows == [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0] else (ctypes.c_double * 12)(*rows)


def place(coordinates, where, back=False):
    """Flat x, y, z doubles (an array of "d") into the world by `where` (from placement), in
    place, or back into the object's space; OK where `where` is None."""
    if where is None or not coordinates:
        return OK
    call = load().qg_unplace_points if back else load().qg_place_points
    return call(doubles(coordinates), len(coordinates) // 3, ctypes.cast(where, _c_double_p))


def zeroed(typecode, count):
    """An array of `count` zeros, made by repeating one: a copy in memory, where building
    it from an iterable or from bytes goes item by item."""
    return array.array(typecode, [0]) * count


class _Scratch:
    """Blocks of memory that only this module and the library write, kept from one run to
    the next: a large block fresh from the allocator costs more than the work done in it
    (its pages are zeroed, in Blender at up to 2 ns a byte), and a redo panel runs the
    same command again and again. Dropped a while after the last run."""

    KEEP_SECONDS = 20.0

    def __init__(self):
        self.blocks = {}
        self.last_use = 0.0

    def block(self, slot, nbytes):
        """A writable buffer of at least `nbytes` for `slot`; what it holds is left from
        the slot's last use. A slot holds one thing at a time: asking for it again hands
        out the same memory."""
        self.last_use = time.monotonic()
        block = self.blocks.get(slot)
        if block is None or len(block) < nbytes:
            # Anonymous pages come zeroed from the system as they are first written, and
            # private ones are not shared with a child process.
            size = max(nbytes, 1)
            if os.name == "posix":
                block = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE)
            else:
                block = mmap.mmap(-1, size)
            self.blocks[slot] = block
            _release_later()
        return block

    def release(self):
        """The blocks dropped, unless a run used them too recently; the seconds to wait
        before asking again, or None when nothing is held."""
        wait = self.last_use + self.KEEP_SECONDS - time.monotonic()
        if wait > 0:
            return wait
        # A view still in use keeps its block alive until it is gone.
        self.blocks.clear()
        return None


_scratch = _Scratch()


def _release_scratch():
    return _scratch.release()


def _release_later():
    # Blender's timers run between events; outside Blender the blocks stay until exit. A
    # timer is known by its function object, so it is one function, not a bound method.
    try:
        import bpy
    except ImportError:
        return
    if not bpy.app.timers.is_registered(_release_scratch):
        bpy.app.timers.register(_release_scratch, first_interval=_Scratch.KEEP_SECONDS, persistent=True)


def scratch(slot, typecode, count):
    """A memoryview of `count` items of `typecode` ("d", "f", "i", "B") in the scratch
    block of `slot`, holding whatever was left there."""
    itemsize = array.array(typecode).itemsize
    return memoryview(_scratch.block(slot, count * itemsize))[:count * itemsize].cast(typecode)


def _work(doubles_count):
    # Only the library reads and writes it, so what the last run left there does not count.
    return scratch("work", "d", doubles_count)


def _typed(buffer, ctype, pointer_type):
    return ctypes.cast(_pointer(buffer, ctype), pointer_type)


def selected_indices(mask):
    """The indices of the elements whose byte in `mask` is not 0, in index order, as a
    view of int32s into scratch memory that the next call reuses."""
    order = scratch("order", "i", len(mask))
    count = _answer(load().qg_selected_indices, ctypes.c_int32, _typed(mask, ctypes.c_uint8, _c_uint8_p), len(mask),
                    _typed(order, ctypes.c_int32, _c_int32_p))
    return order[:count]


def every_index(count):
    """0, 1, ... count - 1 as int32s, as selected_indices gives them for a mask of ones."""
    return selected_indices(bytearray(b"\x01") * count)


def gather(positions, order, points=None):
    """The float positions (flat triples) of the vertices `order` (int32s), as doubles, into
    `points` (3 doubles an index; a new array when None); None for an index outside the
    vertices."""
    if points is None:
        points = zeroed("d", 3 * len(order))
    result = load().qg_gather_points(_typed(positions, ctypes.c_float, _c_float_p), len(positions) // 3,
                                     _typed(order, ctypes.c_int32, _c_int32_p), len(order), doubles(points))
    return points if result == OK else None


class Points:
    """Positions in the order of the selection, as doubles, with the library's work block
    and the marks of the points a command moved."""

    def __init__(self, coordinates):
        """From flat x, y, z doubles, which are taken, not copied."""
        self.coordinates = coordinates
        self.count = len(self.coordinates) // 3
        self.work = _work(WORK_DOUBLES_PER_POINT * (self.count + 1))
        self.moved = bytearray(self.count)
        self.message = ctypes.create_string_buffer(MESSAGE_CAPACITY)

    def args(self):
        return doubles(self.coordinates), self.count, doubles(self.work)

    def moved_pointer(self):
        return _typed(self.moved, ctypes.c_uint8, _c_uint8_p)

    def message_text(self):
        return self.message.value.decode("utf-8")

    def moved_positions(self):
        """The moved points' positions rounded to floats, flat, in the points' order (as
        doubles, which hold the floats exactly, in a scratch view that the next run
        reuses), or None when one is beyond the floats."""
        lib = load()
        floats = scratch("rounded", "f", 3 * self.count)
        result = lib.qg_scatter_points(doubles(self.coordinates), self.moved_pointer(),
                                       _typed(every_index(self.count), ctypes.c_int32, _c_int32_p), self.count,
                                       _typed(floats, ctypes.c_float, _c_float_p), self.count, None)
        if result != OK:
            return None
        order = selected_indices(self.moved)
        return gather(floats, order, scratch("moved", "d", 3 * len(order)))


def first_pair_length(points):
    """SetQuorbel's "1stSet" length for the points, as (the result code, the length)."""
    length = ctypes.c_double()
    result = load().qg_first_pair_length(*points.args(), ctypes.byref(length))
    return result, length.value


def measure(function, coordinates, work_per_item, items):
    """A measurement's result code and value, over flat x, y, z doubles."""
    lib = load()
    work = _work(work_per_item * (items + 1))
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
