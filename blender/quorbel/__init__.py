# Quorbel's seven commands for Blender's mesh edit mode, over the geometry library beside this file.
# SPDX-License-Identifier: GPL-3.0-or-later
bl_info = {
    "name": "Quorbel",
    "author": "Quorbel",
    "version": @QUORBEL_ADDON_VERSION_TUPLE@,
    "blender": (3, 4, 0),
    "location": "View3D > Edit Mode > Vertex > Quorbel, Context Menu > Quorbel, and Sidebar > Quorbel",
    "description": "Exact pair distances, right angles, ellipse and angle-division placement, Hermite placement, length and angle measurement",
    "category": "Mesh",
}

import bpy

from . import library, operators, ui


def register():
    library.load()
    operators.fill_items()
    for cls in operators.ALL + ui.CLASSES:
        bpy.utils.register_class(cls)
    for menu, entry in ui.MENU_ENTRIES:
        menu.append(entry)


def unregister():
    for menu, entry in reversed(ui.MENU_ENTRIES):
        menu.remove(entry)
    for cls in reversed(operators.ALL + ui.CLASSES):
        bpy.utils.unregister_class(cls)
