# The package: holds the add-on with the Linux and Windows libraries and its licence, is
# installed into a fresh profile the way its Blender installs it, enables, runs a command,
# names the project's version, and on a platform it holds no library for, says so.
#   blender -b --factory-startup --python-exit-code 1 --python package_test.py -- ZIP WAY VERSION
# WAY is "add-on": this script installs it through Preferences > Add-ons > Install, as
# before Blender 4.2; or "extension": Blender's `extension install-file` has installed it
# into the user_default repository before this run.
import os
import platform
import sys
import tomllib
import zipfile

import addon_utils
import bpy

# Nothing written into the source tree: no byte-code caches beside the tests.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402
from support import check  # noqa: E402

package, way, project_version = support.arguments()
expected = {"quorbel/" + name for name in ("__init__.py", "library.py", "operators.py", "selection.py", "ui.py", "words.py", "header.py",
                                           "blender_manifest.toml", "LICENSE", "libquorbel_geometry.so",
                                           "quorbel_geometry.dll")}
with zipfile.ZipFile(package) as archive:
    names = {n for n in archive.namelist() if not n.endswith("/")}
    licence = archive.read("quorbel/LICENSE").decode("utf-8") if "quorbel/LICENSE" in names else ""
    manifest = tomllib.loads(archive.read("quorbel/blender_manifest.toml").decode("utf-8"))
check(names == expected, "the package holds %s" % sorted(names))
check("GNU GENERAL PUBLIC LICENSE" in licence and "Version 3, 29 June 2007" in licence,
      "the package holds the GPL version 3 text")
check(manifest["license"] == ["SPDX:GPL-3.0-or-later"], "the manifest names the licence: %s" % manifest["license"])
check(manifest["platforms"] == ["linux-x64", "windows-x64"],
      "the manifest names the platforms it holds libraries for: %s" % manifest["platforms"])
# A semantic version: the project's fourth part is build metadata.
check(manifest["version"].replace("+", ".") == project_version,
      "the manifest's version %r is the project's %s" % (manifest["version"], project_version))

scripts = os.environ["BLENDER_USER_SCRIPTS"]
legacy = os.path.join(scripts, "addons", "quorbel")
if way == "add-on":
    module = "quorbel"
    check(not os.path.exists(legacy), "the profile starts without the add-on")
    check(bpy.ops.preferences.addon_install(filepath=package) == {'FINISHED'}, "installed")
    installed = legacy
else:
    module = "bl_ext.user_default.quorbel"
    repository = next(r for r in bpy.context.preferences.extensions.repos if r.module == "user_default").directory
    installed = os.path.join(repository, "quorbel")
    check(os.path.realpath(repository).startswith(os.path.realpath(os.environ["BLENDER_USER_RESOURCES"]) + os.sep),
          "the extensions are the profile's own: %s" % repository)
    check(not os.path.exists(legacy), "not installed as a classic add-on")
check(os.path.isfile(os.path.join(installed, "libquorbel_geometry.so")),
      "installed into the profile's own folder: %s" % installed)
addon_utils.enable(module, default_set=True, handle_error=None)
check(module in bpy.context.preferences.addons, "enabled")
if way == "add-on":
    shown = addon_utils.module_bl_info(sys.modules[module])["version"]
    check(".".join(str(part) for part in shown) == project_version, "bl_info has the project's version: %s" % (shown,))

obj = support.make_mesh([(0.0, 0.0, 0.0), (3.0, 4.0, 0.0)], select=[0, 1])
result, reports = support.run_operator("quorbel_set_quorbel", length=2.5, pairing="1 : 2")
check(result == {'FINISHED'}, "SetQuorbel ran from the installed add-on")
check(support.positions(obj)[1] == (1.5, 2.0, 0.0), "and moved the point to 2.5 m: %s" % support.positions(obj))
support.fresh_scene()
addon_utils.disable(module, default_set=True)

# On a Mac, the add-on freshly imported as Blender there would: one message, as the
# Preferences show an add-on's error, naming the platform and what the package holds. The
# add-on's own before 4.2; from 4.2 on Blender reads the manifest's platforms first.
errors = []
system, machine = platform.system, platform.machine
platform.system, platform.machine = (lambda: "Darwin"), (lambda: "arm64")
for name in [n for n in sys.modules if n == module or n.startswith(module + ".")]:
    del sys.modules[name]
try:
    addon_utils.enable(module, default_set=True, handle_error=errors.append)
finally:
    platform.system, platform.machine = system, machine
check(module not in bpy.context.preferences.addons, "not enabled on a platform it holds no library for")
said = [str(e) for e in errors]
if way == "add-on":
    check(said == ["Quorbel cannot run on macos-arm64: its package holds the geometry library for linux-x64 and "
                   "windows-x64 only"], "said which platforms it holds: %s" % said)
else:
    check(len(said) == 1 and all(p in said[0] for p in ("macos-arm64", "linux-x64", "windows-x64")),
          "said which platforms it holds: %s" % said)
check(not any(isinstance(e, OSError) for e in errors), "not an OSError: %r" % errors)
support.finish()
