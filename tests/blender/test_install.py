# The one zip a designer installs: the add-on for this platform with its own
# tovrek inside, installed as users install it, with no tovrek on PATH and no
# path set; and again with a stale tovrek first on PATH.
import os
import stat
import subprocess
import types
import unittest

AS_USERS_DO = True

import bpy  # noqa: E402
from common import ADDON, TOVREK, cube_object, empty_scene, export_x, run_tests, save, work_path  # noqa: E402


class Install(unittest.TestCase):
    def setUp(self):
        empty_scene()
        self.path = os.environ["PATH"]
        self.empty = work_path("empty-bin")
        os.makedirs(self.empty, exist_ok=True)
        os.environ["PATH"] = self.empty

    def tearDown(self):
        os.environ["PATH"] = self.path

    def assertRoomAsTovrekWritesIt(self, name):
        """The room the export wrote equals the one the built tovrek writes from the same .x file."""
        subprocess.run([TOVREK, "--textures", "--weld", work_path(name + ".x"), work_path(name + "-built.orf")],
                       check=True, stdout=subprocess.DEVNULL)
        with open(work_path(name + ".orf"), "rb") as a, open(work_path(name + "-built.orf"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_the_zip_carries_its_own_tovrek(self):
        self.assertEqual(bpy.context.preferences.addons[ADDON.__name__].preferences.tovrek_path, "")
        beside = os.path.join(os.path.dirname(ADDON.__file__), "tovrek")
        self.assertTrue(os.path.isfile(beside))
        cube_object()
        reports = save("cube.x", convert_to_room=True, tovrek_path="")
        self.assertIn(('INFO', "tovrek: We're done!"), reports)
        self.assertEqual([m for level, m in reports if "tovrek at" in m], [])
        self.assertRoomAsTovrekWritesIt("cube")
        print("installed as %s; it ran %s" % (ADDON.__name__, export_x.in_use[""][0]))
        # Installed from the zip it had lost its executable bit; it has it back.
        self.assertTrue(os.stat(beside).st_mode & stat.S_IXUSR)

    def test_the_preferences_show_which_tovrek_runs(self):
        class Layout:
            def __init__(self):
                self.labels = []

            def prop(self, data, name):
                pass

            def label(self, text="", icon='NONE'):
                self.labels.append((text, icon))

        prefs = bpy.context.preferences.addons[ADDON.__name__].preferences
        beside = os.path.join(os.path.dirname(ADDON.__file__), "tovrek")
        cases = [("", [("Runs tovrek 0.9.0: %s" % beside, 'CHECKMARK')]),
                 (work_path("none"), [("the tovrek set in the add-on's preferences, %s, is not a file"
                                       % work_path("none"), 'ERROR')])]
        export_x.in_use.clear()  # found anew, as in a session just begun
        for path, shown in cases:
            with self.subTest(path=path):
                prefs.tovrek_path = path
                layout = Layout()
                type(prefs).draw(types.SimpleNamespace(layout=layout, tovrek_path=path, game_folder=""), bpy.context)
                self.assertEqual(layout.labels, shown)
        prefs.tovrek_path = ""
        # A game folder that cannot be read says so there too.
        prefs.game_folder = work_path("no-game")
        layout = Layout()
        type(prefs).draw(types.SimpleNamespace(layout=layout, tovrek_path="", game_folder=prefs.game_folder),
                         bpy.context)
        self.assertEqual(layout.labels[-1], ("%s: cannot read the Descent 3 folder: No such file or directory"
                                             % work_path("no-game"), 'ERROR'))
        prefs.game_folder = ""

    def test_a_copy_goes_to_the_add_ons_own_user_folder(self):
        # Where tovrek cannot be made runnable beside the add-on: the
        # extension's user folder from 4.3, else Blender's configuration folder.
        folder = export_x.user_folder()
        self.assertTrue(os.path.isdir(folder))
        users = os.environ["BLENDER_USER_EXTENSIONS" if bpy.app.version >= (4, 3, 0) else "BLENDER_USER_CONFIG"]
        self.assertTrue(os.path.realpath(folder).startswith(os.path.realpath(users) + os.sep), folder)
        self.assertTrue(folder.rstrip(os.sep).endswith("io_export_tovrek"), folder)

    def test_a_stale_tovrek_first_on_path_is_named_and_not_used(self):
        stale = os.path.join(self.empty, "tovrek")
        with open(stale, "w") as f:
            f.write("#!/bin/sh\necho 'tovrek 0.8.0'\n")
        os.chmod(stale, 0o755)
        try:
            cube_object()
            reports = save("stale.x", convert_to_room=True, tovrek_path="")
        finally:
            os.remove(stale)
        self.assertIn(('WARNING', "did not use the tovrek at %s: it answers version 0.8.0, and the add-on needs "
                                  "tovrek 0.9.0" % stale), reports)
        self.assertRoomAsTovrekWritesIt("stale")
        print("with a stale tovrek on PATH it ran %s, and warned: %s" % (export_x.in_use[""][0],
                                                                         export_x.in_use[""][1]))


run_tests(Install)
