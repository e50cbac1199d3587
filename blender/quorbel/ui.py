# Where the commands are found: one "Quorbel" submenu in the edit-mode Vertex menu and in
# the context menu of each select mode, holding the commands that apply there, and the
# sidebar's "Quorbel" tab.
# SPDX-License-Identifier: GPL-3.0-or-later
import bpy

from . import operators


class _QuorbelMenu:
    bl_label = "Quorbel"
    commands = ()

    def draw(self, context):
        for operator in self.commands:
            self.layout.operator(operator.bl_idname)


class VIEW3D_MT_edit_mesh_quorbel(_QuorbelMenu, bpy.types.Menu):
    bl_idname = "VIEW3D_MT_edit_mesh_quorbel"

    def draw(self, context):
        layout = self.layout
        for operator in operators.PLACING:
            layout.operator(operator.bl_idname)
        layout.separator()
        for operator in operators.MEASURING:
            layout.operator(operator.bl_idname)


class VIEW3D_MT_edit_mesh_quorbel_edges(_QuorbelMenu, bpy.types.Menu):
    bl_idname = "VIEW3D_MT_edit_mesh_quorbel_edges"
    commands = operators.MEASURING


class VIEW3D_MT_edit_mesh_quorbel_faces(_QuorbelMenu, bpy.types.Menu):
    bl_idname = "VIEW3D_MT_edit_mesh_quorbel_faces"
    commands = (operators.MESH_OT_quorbel_get_length,)


def _vertex_menu_entry(menu, context):
    menu.layout.separator()
    menu.layout.menu(VIEW3D_MT_edit_mesh_quorbel.bl_idname)


def _context_menu_entry(menu, context):
    # Blender's context menu shows the vertex, edge or face tools by the select mode, the
    # first of those that is on.
    vertex, edge, _ = context.tool_settings.mesh_select_mode
    submenu = VIEW3D_MT_edit_mesh_quorbel if vertex else (
        VIEW3D_MT_edit_mesh_quorbel_edges if edge else VIEW3D_MT_edit_mesh_quorbel_faces)
    menu.layout.separator()
    menu.layout.menu(submenu.bl_idname)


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


CLASSES = (VIEW3D_MT_edit_mesh_quorbel, VIEW3D_MT_edit_mesh_quorbel_edges, VIEW3D_MT_edit_mesh_quorbel_faces,
           VIEW3D_PT_quorbel)
# (Blender's menu, the entry drawn in it)
MENU_ENTRIES = ((bpy.types.VIEW3D_MT_edit_mesh_vertices, _vertex_menu_entry),
                (bpy.types.VIEW3D_MT_edit_mesh_context_menu, _context_menu_entry))
