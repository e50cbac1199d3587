# Makes the README's picture of the add-on in Blender's window: a mesh in edit mode
# after Set Distance (the Modeler's SetQuorbel), with its redo panel and the sidebar's
# "Quorbel" tab. Needs a display
# (Xvfb will do) and Blender's event simulation, to pick the sidebar's tab, and someone
# outside to capture the display when PNG.ready appears, into PNG:
#   tools/make-blender-screenshot runs it as
#   blender --factory-startup --enable-event-simulate -p 0 0 1280 800 --python tools/blender_screenshot.py -- STAGE PNG
import math
import os
import sys

import bmesh
import bpy

stage, picture = sys.argv[sys.argv.index("--") + 1:][:2]
sys.path.insert(0, os.path.abspath(stage))
import quorbel  # noqa: E402

quorbel.register()

# Eight points on a wavy ring, selected in order, so SetQuorbel's "1 : 2" gives four pairs.
RING = [(2.0 * math.cos(a), 2.0 * math.sin(a), 0.3 * math.sin(3 * a))
        for a in (2 * math.pi * k / 8 + 0.2 * math.sin(k) for k in range(8))]


def view_3d(window):
    area = next(a for a in window.screen.areas if a.type == 'VIEW_3D')
    region = next(r for r in area.regions if r.type == 'WINDOW')
    return area, region


def make_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    mesh = bpy.data.meshes.new("ring")
    mesh.from_pydata(RING, [(k, (k + 1) % 8) for k in range(8)], [])
    obj = bpy.data.objects.new("ring", mesh)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    bpy.ops.object.mode_set(mode='EDIT')
    bm = bmesh.from_edit_mesh(mesh)
    for element in bm.verts[:] + bm.edges[:]:
        element.select = False
    bm.verts.ensure_lookup_table()
    for k in range(8):
        bm.verts[k].select = True
        bm.select_history.add(bm.verts[k])
    bmesh.update_edit_mesh(mesh)


def step_scene():
    window = bpy.context.window_manager.windows[0]
    window.event_simulate(type='ESC', value='PRESS')  # the splash
    area, region = view_3d(window)
    with bpy.context.temp_override(window=window, area=area, region=region):
        make_scene()
        space = area.spaces.active
        space.show_region_ui = True
        space.region_3d.view_perspective = 'ORTHO'
        space.region_3d.view_rotation = (0.9, 0.35, 0.1, 0.2)
        bpy.ops.view3d.view_selected()
    return 1.5


# Where the "Quorbel" tab is drawn, from the sidebar's top right corner, in Blender's
# factory look: the fifth tab, after Item, Tool, View and Animation.
TAB_FROM_CORNER = (10, 245)


def step_tab():
    window = bpy.context.window_manager.windows[0]
    area, _ = view_3d(window)
    sidebar = next(r for r in area.regions if r.type == 'UI')
    x = sidebar.x + sidebar.width - TAB_FROM_CORNER[0]
    y = sidebar.y + sidebar.height - TAB_FROM_CORNER[1]
    window.event_simulate(type='MOUSEMOVE', value='NOTHING', x=x, y=y)
    window.event_simulate(type='LEFTMOUSE', value='PRESS', x=x, y=y)
    window.event_simulate(type='LEFTMOUSE', value='RELEASE', x=x, y=y)
    return 1.5


# The tab's first button, "Set Distance", from the sidebar's top left corner.
BUTTON_FROM_CORNER = (90, 43)


def button_point(window):
    """The window's point over the sidebar's first button."""
    area, _ = view_3d(window)
    sidebar = next(r for r in area.regions if r.type == 'UI')
    return sidebar.x + BUTTON_FROM_CORNER[0], sidebar.y + sidebar.height - BUTTON_FROM_CORNER[1]


def step_hover():
    # Over the button first, so that it is the one the press goes to.
    window = bpy.context.window_manager.windows[0]
    x, y = button_point(window)
    window.event_simulate(type='MOUSEMOVE', value='NOTHING', x=x, y=y)
    return 1.5


def step_run():
    # Pressed as a user would, so that its redo panel opens, with these options.
    last = bpy.context.window_manager.operator_properties_last("mesh.quorbel_set_quorbel")
    last.length, last.initial, last.pairing = 0.6, "Recent", "1 : 2"
    window = bpy.context.window_manager.windows[0]
    x, y = button_point(window)
    window.event_simulate(type='LEFTMOUSE', value='PRESS', x=x, y=y)
    window.event_simulate(type='LEFTMOUSE', value='RELEASE', x=x, y=y)
    # Away from the button, so it is not drawn lit.
    window.event_simulate(type='MOUSEMOVE', value='NOTHING', x=x - 400, y=y - 300)
    return 1.5


def step_open_redo_panel():
    window = bpy.context.window_manager.windows[0]
    area, _ = view_3d(window)
    hud = next(r for r in area.regions if r.type == 'HUD')
    x, y = hud.x + 20, hud.y + hud.height // 2
    window.event_simulate(type='MOUSEMOVE', value='NOTHING', x=x, y=y)
    window.event_simulate(type='LEFTMOUSE', value='PRESS', x=x, y=y)
    window.event_simulate(type='LEFTMOUSE', value='RELEASE', x=x, y=y)
    window.event_simulate(type='MOUSEMOVE', value='NOTHING', x=x + 400, y=y + 300)
    return 1.5


def step_ready():
    # Blender's own screenshot reads back black under Xvfb's software drawing, so the
    # display is captured from outside: the tool waits for this file, then writes the
    # picture.
    open(picture + ".ready", "w").close()
    return 0.2


def step_wait_for_picture():
    if not os.path.exists(picture):
        return 0.2
    bpy.ops.wm.quit_blender()
    return None


STEPS = [step_scene, step_tab, step_hover, step_run, step_open_redo_panel, step_ready, step_wait_for_picture]


def run_steps():
    # Each step returns how long Blender should draw before the next, or None when it is
    # done; the last step runs until it is.
    delay = STEPS[0]()
    if delay is None or len(STEPS) > 1:
        STEPS.pop(0)
    return delay if STEPS else None


bpy.app.timers.register(run_steps, first_interval=1.0)
