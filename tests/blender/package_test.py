# The package: holds the add-on with the Linux and Windows libraries, installs through
# Preferences > Add-ons > Install into a fresh profile, enables, and runs a command.
#   BLENDER_USER_SCRIPTS=<empty dir> blender -b --factory-startup --python-exit-code 1 --python package_test.py -- ZIP
import os
import sys
import zipfile

import addon_utils
import bpy

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402
from support import check  # noqa: E402

(package,) = support.arguments()
expected = {"quorbel/" + name for name in ("__init__.py", "library.py", "operators.py", "selection.py", "ui.py",
                                           "blender_manifest.toml", "libquorbel_geometry.so", "quorbel_geometry.dll")}
with zipfile.ZipFile(package) as archive:
    names = {n for n in archive.namelist() if not n.endswith("/")}
check(names == expected, "the package holds %s" % sorted(names))

scripts = os.environ["BLENDER_USER_SCRIPTS"]
check(not os.path.exists(os.path.join(scripts, "addons", "quorbel")), "the profile starts without the add-on")
check(bpy.ops.preferences.addon_install(filepath=package) == {'FINISHED'}, "installed")
check(os.path.isfile(os.path.join(scripts, "addons", "quorbel", "libquorbel_geometry.so")),
      "installed into the profile's own scripts folder")
addon_utils.enable("quorbel", default_set=True, handle_error=None)
check("quorbel" in bpy.context.preferences.addons, "enabled")

obj = support.make_mesh([(0.0, 0.0, 0.0), (3.0, 4.0, 0.0)], select=[0, 1])
result, reports = support.run_operator("quorbel_set_quorbel", length=2.5, pairing="1 : 2")
check(result == {'FINISHED'}, "SetQuorbel ran from the installed add-on")
check(support.positions(obj)[1] == (1.5, 2.0, 0.0), "and moved the point to 2.5 m: %s" % support.positions(obj))
addon_utils.disable("quorbel")
support.finish()
