# Quorbel's seven commands for Blender's mesh edit mode, over the geometry library beside this file.
# SPDX-License-Identifier: GPL-3.0-or-later
bl_info = {
    "name": "Quorbel",
    "author": "Quorbel",
    "version": @QUORBEL_ADDON_VERSION_TUPLE@,
    "blender": (3, 4, 0),
    "location": "View3D > Edit Mode > Vertex menu, context menu, and Sidebar > Quorbel",
    "description": "Exact pair distances, right angles, ellipse and angle-division placement, Hermite placement, length and angle measurement",
    "category": "Mesh",
}

import bpy

from . import library, operators, ui


def register():
    library.load()
    operators.fill_items()
    for cls in operators.ALL + ui.PANELS:
        bpy.utils.register_class(cls)
    for menu in ui.MENUS:
        menu.append(ui._menu_entries)


def unregister():
    for menu in reversed(ui.MENUS):
        menu.remove(ui._menu_entries)
    for cls in reversed(operators.ALL + ui.PANELS):
        bpy.utils.unregister_class(cls)
