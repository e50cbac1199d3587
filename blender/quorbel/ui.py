# Where the commands are found: the edit-mode Vertex menu, the vertex context menu and the
# sidebar's "Quorbel" tab.
# SPDX-License-Identifier: GPL-3.0-or-later
import bpy

from . import operators


def _menu_entries(menu, context):
    layout = menu.layout
    layout.separator()
    for operator in operators.ALL:
        layout.operator(operator.bl_idname)


class VIEW3D_PT_quorbel(bpy.types.Panel):
    bl_label = "Quorbel"
    bl_space_type = 'VIEW_3D'
    bl_region_type = 'UI'
    bl_category = "Quorbel"
    bl_context = "mesh_edit"

    def draw(self, context):
        column = self.layout.column(align=True)
        for operator in operators.PLACING:
            column.operator(operator.bl_idname)
        column.separator()
        for operator in operators.MEASURING:
            column.operator(operator.bl_idname)


MENUS = (bpy.types.VIEW3D_MT_edit_mesh_vertices, bpy.types.VIEW3D_MT_edit_mesh_context_menu)
PANELS = (VIEW3D_PT_quorbel,)
