# Bringing a room back: File > Import > Descent 3 Room (.orf), its options,
# several files, damaged ones, the old layout, and the round trip from Blender
# to a room file and back, byte for byte.
import hashlib
import importlib
import os
import shutil
import types
import unittest

import bpy
import gamefiles
from common import (ADDON, empty_scene, fresh_start, mesh_object, read_room, read_textures, report, room_panel,
                    run_tests, save, select_only, work_path)
from roomfiles import face, room

import_orf = importlib.import_module(ADDON.__name__ + ".import_orf")
GAME = work_path("Descent3-import")


def write(name, data):
    with open(work_path(name), "wb") as f:
        f.write(data)
    return work_path(name)


def imported(*names, **options):
    """Imports the work folder's room files `names` as a user does."""
    return bpy.ops.import_scene.tovrek_orf(directory=work_path(""), files=[{"name": n} for n in names], **options)


def state_of_scene():
    return (sorted(o.name for o in bpy.data.objects), sorted(m.name for m in bpy.data.meshes),
            sorted(m.name for m in bpy.data.materials))


# An asymmetric room: a quad and a triangle, two textures and a face without
# one, a light multiple and alphas of its own.
VERTS = [(1.0, 2.0, 3.0), (-4.0, 5.0, 6.5), (7.0, -8.0, 9.0), (0.5, 0.25, -1.0), (2.0, 2.0, 2.0)]
QUAD_UVS = [(0.0, 0.0), (1.0, 0.0), (1.0, -2.0), (0.0, -1.5)]
ROOM = room(VERTS, [face([0, 1, 2, 3], texture=1, uvs=QUAD_UVS, light=6, alphas=[1.0, 0.5, 0.25, 0.0]),
                    face([3, 2, 4], texture=0, uvs=[(0.5, 0.5), (0.25, 0.75), (2.0, 3.0)])],
            textures=[b"", b"CED Grid1"])


class Import(unittest.TestCase):
    def setUp(self):
        fresh_start()

    def test_the_room_becomes_a_mesh_in_blenders_axes(self):
        write("hall.orf", ROOM)
        self.assertEqual(imported("hall.orf"), {'FINISHED'})
        obj = bpy.context.view_layer.objects.active
        self.assertEqual(obj.name, "hall")
        self.assertTrue(obj.select_get())
        me = obj.data
        # The editor's (x, y, z) is Blender's (-x, -z, y).
        self.assertEqual([tuple(v.co) for v in me.vertices], [(-x, -z, y) for x, y, z in VERTS])
        # Each face's corners turned back: the first kept, the rest reversed.
        self.assertEqual([list(p.vertices) for p in me.polygons], [[0, 3, 2, 1], [3, 4, 2]])
        self.assertEqual(sorted(tuple(sorted(e.vertices)) for e in me.edges),
                         [(0, 1), (0, 3), (1, 2), (2, 3), (2, 4), (3, 4)])
        uvs = [tuple(round(c, 6) for c in d.uv) for d in me.uv_layers.active.data]
        self.assertEqual(uvs, [(0.0, 0.0), (0.0, 1.5), (1.0, 2.0), (1.0, 0.0), (0.5, -0.5), (2.0, -3.0), (0.25, -0.75)])
        self.assertEqual([m.name if m else None for m in me.materials], [None, "CED Grid1"])
        self.assertEqual([p.material_index for p in me.polygons], [1, 0])
        self.assertEqual([a.value for a in me.attributes[import_orf.LIGHT_ATTRIBUTE].data], [6, 4])
        self.assertEqual([a.value for a in me.attributes[import_orf.ALPHA_ATTRIBUTE].data],
                         [1.0, 0.0, 0.25, 0.5, 1.0, 1.0, 1.0])

    def test_blenders_axes_and_the_scale(self):
        write("hall.orf", ROOM)
        cases = [(dict(axes='BLENDER'), VERTS), (dict(global_scale=2.0), [(-x / 2, -z / 2, y / 2) for x, y, z in VERTS]),
                 (dict(axes='BLENDER', global_scale=0.5), [(2 * x, 2 * y, 2 * z) for x, y, z in VERTS])]
        for options, verts in cases:
            with self.subTest(**options):
                empty_scene()
                imported("hall.orf", **options)
                me = bpy.context.view_layer.objects.active.data
                self.assertEqual([tuple(v.co) for v in me.vertices], verts)
                self.assertEqual([list(p.vertices) for p in me.polygons], [[0, 3, 2, 1], [3, 4, 2]])

    def test_several_files_one_object_each(self):
        write("a.orf", ROOM)
        write("b.orf", room(VERTS[:3], [face([0, 1, 2])]))
        other = mesh_object("Other", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)])
        self.assertEqual(imported("a.orf", "b.orf"), {'FINISHED'})
        self.assertEqual(sorted(o.name for o in bpy.context.selected_objects), ["a", "b"])
        self.assertFalse(other.select_get())
        self.assertEqual(bpy.context.view_layer.objects.active.name, "b")
        self.assertEqual(len(bpy.data.objects["b"].data.polygons), 1)
        self.assertEqual(len(bpy.data.objects["b"].data.materials), 0)

    def test_a_damaged_file_leaves_the_scene_as_it_was(self):
        write("good.orf", ROOM)
        write("bad.orf", room(VERTS, [face([0, 1, 9])]))
        mesh_object("Other", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)])
        before = state_of_scene()
        for names in (["bad.orf"], ["good.orf", "bad.orf"]):
            with self.subTest(names=names):
                with self.assertRaises(RuntimeError) as raised:
                    imported(*names)
                self.assertEqual(str(raised.exception).strip(), "Error: bad.orf: the faces chunk at byte 88: face 0 "
                                                                "names vertex 9; the room has 5 vertices")
                self.assertEqual(state_of_scene(), before)

    def test_the_old_layout_with_the_old_header(self):
        write("old.orf", room(VERTS[:4], [face([0, 1, 2, 3], version=0, uvs=QUAD_UVS)], old=True))
        imported("old.orf")
        me = bpy.context.view_layer.objects.active.data
        self.assertEqual([list(p.vertices) for p in me.polygons], [[0, 3, 2, 1]])
        self.assertEqual([a.value for a in me.attributes[import_orf.ALPHA_ATTRIBUTE].data], [1.0] * 4)
        self.assertEqual([a.value for a in me.attributes[import_orf.LIGHT_ATTRIBUTE].data], [4])
        self.assertEqual(len(me.materials), 0)

    def test_faces_blender_cannot_hold_are_left_out_with_one_warning(self):
        cases = [([face([0, 1, 2]), face([0, 1]), face([2, 3, 2]), face([1, 2, 3])], "2 faces", "faces 1, 2", 2),
                 ([face([0, 1])] + [face([0, 1, 2])], "1 face", "face 0", 1),
                 ([face([])] * 5 + [face([0, 1, 2])], "5 faces", "faces 0, 1, 2, 3, 4", 1),
                 ([face([])] * 6 + [face([0, 1, 2])], "6 faces", "faces 0, 1, 2, 3, 4, ...", 1)]
        for faces, count, which, kept in cases:
            with self.subTest(count):
                fresh_start()
                write("odd.orf", room(VERTS, faces))
                reports = import_orf.load(bpy.context, [work_path("odd.orf")], axes='DESCENT3', global_scale=1.0,
                                          game_folder="")
                self.assertEqual(reports, [
                    ('WARNING', "odd.orf: left out %s that Blender cannot hold, with fewer than 3 corners or a vertex "
                                "twice (%s)" % (count, which)),
                    ('INFO', "Imported odd.orf: 5 vertices, %d face%s" % (kept, "" if kept == 1 else "s"))])

    def test_in_the_import_menu(self):
        self.assertTrue(any(getattr(f, "__module__", "").startswith(ADDON.__name__)
                            for f in bpy.types.TOPBAR_MT_file_import._dyn_ui_initialize()))

    def test_a_dropped_file_imports_without_the_file_browser(self):
        if not hasattr(bpy.types, "FileHandler"):
            self.skipTest("Blender before 4.1 takes no dropped files")
        handler = next(c for c in bpy.types.FileHandler.__subclasses__() if c.__module__.startswith(ADDON.__name__))
        self.assertEqual((handler.bl_import_operator, handler.bl_file_extensions), ("import_scene.tovrek_orf", ".orf"))
        # Dropped onto the 3D viewport only.
        for area, takes in ((types.SimpleNamespace(type='VIEW_3D'), True), (types.SimpleNamespace(type='OUTLINER'), False),
                            (None, False)):
            with self.subTest(area=getattr(area, "type", None)):
                self.assertIs(handler.poll_drop(types.SimpleNamespace(area=area)), takes)
        write("dropped.orf", ROOM)
        self.assertEqual(bpy.ops.import_scene.tovrek_orf('INVOKE_DEFAULT', directory=work_path(""),
                                                         files=[{"name": "dropped.orf"}]), {'FINISHED'})
        self.assertEqual(bpy.context.view_layer.objects.active.name, "dropped")

    def test_with_the_game_folder_the_materials_show_its_bitmaps(self):
        shutil.rmtree(GAME, ignore_errors=True)
        gamefiles.small_game(GAME)
        write("hall.orf", ROOM)
        reports = import_orf.load(bpy.context, [work_path("hall.orf")], axes='DESCENT3', global_scale=1.0,
                                  game_folder=GAME)
        self.assertEqual([m for level, m in reports if level == 'WARNING'], [])
        node = bpy.data.materials["CED Grid1"].node_tree.nodes["Descent 3 texture"]
        self.assertEqual(tuple(node.image.size), (4, 3))
        # What cannot be shown is said, and the room comes in all the same.
        cases = [(work_path("nowhere"), "the textures cannot show the game's bitmaps: %s: cannot read the Descent 3 "
                                        "folder: No such file or directory" % work_path("nowhere")),
                 (GAME, "CEDGrid1.ogf: it is cut short in its header")]
        gamefiles.small_game(work_path("damaged"))
        gamefiles.write(work_path("damaged"), {"CEDGrid1.ogf": b"\x00\x00\x7b"})
        for folder, warning in ((cases[0][0], cases[0][1]), (work_path("damaged"), cases[1][1])):
            with self.subTest(folder):
                fresh_start()
                write("hall.orf", ROOM)
                reports = import_orf.load(bpy.context, [work_path("hall.orf")], axes='DESCENT3', global_scale=1.0,
                                          game_folder=folder)
                self.assertEqual([m for level, m in reports if level == 'WARNING'], [warning])
                self.assertEqual(len(bpy.data.objects["hall"].data.polygons), 2)

    def test_the_round_trip_is_byte_for_byte(self):
        # Modelled in Blender: two materials, an empty slot, and a seam at the
        # corner the two quads share in UV (vertex 2 has two UVs).
        materials = [bpy.data.materials.new("Matcen Lightning"), None, bpy.data.materials.new("CED Grid1")]
        verts = [(0, 0, 0), (20, 0, 0), (20, 0, 10), (0, 0, 10), (20, 30, 0), (20, 30, 10), (0, 30, 0)]
        faces = [(0, 1, 2, 3), (1, 4, 5, 2), (0, 6, 4, 1)]
        uvs = [(0, 0), (1, 0), (1, 0.5), (0, 0.5), (0, 0), (1.5, 0), (1.5, 0.5), (0.25, 0.75),
               (0, 0), (0, 1.5), (1, 1.5), (1, 0)]
        mesh_object("Hall", verts, faces, materials, [0, 2, 1], uvs)
        save("first.x", convert_to_room=True)
        imported("first.orf")
        self.assertEqual(bpy.context.view_layer.objects.active.name, "first")
        save("second.x", convert_to_room=True)
        first, second = (open(work_path(n), "rb").read() for n in ("first.orf", "second.orf"))
        self.assertEqual(second, first)
        print("round trip: %d and %d bytes, sha256 %s and %s" % (len(first), len(second),
                                                                  hashlib.sha256(first).hexdigest()[:16],
                                                                  hashlib.sha256(second).hexdigest()[:16]))
        names, face_textures, corners = read_textures(work_path("second.orf"))
        print("textures %s; face 0: texture %d, corners %s, u, v %s" % (names, face_textures[0],
                                                                      read_room(work_path("second.orf"))[1][0],
                                                                      corners[0]))
        # The panel checks an imported room as any mesh.
        self.assertEqual(bpy.ops.mesh.tovrek_room_check(), {'FINISHED'})
        self.assertEqual([room_panel.texture_text(use) for use in report.textures],
                         ["Matcen Lightning: 1 face", "CED Grid1: 1 face", "(no texture): 1 face"])


run_tests(Import)
