# The add-on as a level designer uses it: installed from its zip, File > Export,
# and one export that gives the room file, read back as the level editor reads it.
import os
import shutil
import types
import unittest

import bpy
from mathutils import Matrix
from common import (ADDON, cube_object, empty_scene, errors, export_x, fresh_start, limits, mesh_object, read_room,
                    read_textures, room_check, run_tests, save, select_only, TOVREK, work_path, x_layout)


def grid(name, nx, ny):
    """A flat grid of nx x ny quads, vertices row by row, unwrapped flat."""
    verts = [(x * 0.25, y * 0.25, 0) for y in range(ny + 1) for x in range(nx + 1)]
    faces = [(y * (nx + 1) + x, y * (nx + 1) + x + 1, (y + 1) * (nx + 1) + x + 1, (y + 1) * (nx + 1) + x)
             for y in range(ny) for x in range(nx)]
    return mesh_object(name, verts, faces, uvs=[verts[v][:2] for f in faces for v in f])


def expected_room(obj, shared=True, axes='DESCENT3', flip=True, modifiers=True, transform=True, scale=1.0,
                  textures=True):
    """The room's vertices and faces, worked out from the mesh Blender holds."""
    source = obj.evaluated_get(bpy.context.evaluated_depsgraph_get()) if modifiers else obj
    me = source.to_mesh()
    polys = [list(p.vertices) for p in me.polygons]
    matrix = obj.matrix_world if transform else Matrix.Identity(4)
    coords = [tuple(scale * c for c in matrix @ v.co) for v in me.vertices]
    source.to_mesh_clear()
    if axes == 'DESCENT3':
        coords = [(-x, z, -y) for x, y, z in coords]
    if textures and axes == 'DESCENT3':
        # Welded by tovrek: one vertex for each position the text states, the
        # first of them in the text's order (the mesh's own, or the corners'
        # without Shared Vertices), and none that no face uses.
        def key(v):
            return tuple(x_layout.num(c) for c in coords[v])
        used = {key(v) for f in polys for v in f}
        place, verts = {}, []
        for v in (range(len(coords)) if shared else [v for f in polys for v in f]):
            if key(v) in used and key(v) not in place:
                place[key(v)] = len(verts)
                verts.append(coords[v])
        faces = [[place[key(v)] for v in f] for f in polys]
    elif shared:
        verts, faces = coords, polys
    else:
        verts = [coords[v] for f in polys for v in f]
        faces, n = [], 0
        for f in polys:
            faces.append(list(range(n, n + len(f))))
            n += len(f)
    # A mirror, of the axes or of z, turns each face around to keep its side.
    if axes == 'DESCENT3' or flip:
        faces = [f[:1] + f[:0:-1] for f in faces]
    return verts, faces


class Export(unittest.TestCase):
    def setUp(self):
        fresh_start()

    def export(self, name, **options):
        return bpy.ops.export_scene.tovrek_x(filepath=work_path(name + ".x"), **options)

    def assertRoom(self, name, obj, **options):
        verts, faces = read_room(work_path(name + ".orf"))
        want_verts, want_faces = expected_room(obj, **options)
        # The first face that differs, not a diff of lists too long for one.
        self.assertEqual(len(faces), len(want_faces))
        wrong = next((i for i, (got, want) in enumerate(zip(faces, want_faces)) if got != want), None)
        self.assertIsNone(wrong, wrong is not None and "face %d: %s, not %s" % (wrong, faces[wrong], want_faces[wrong]))
        self.assertEqual(len(verts), len(want_verts))
        for got, want in zip(verts, want_verts):
            for a, b in zip(got, want):
                self.assertAlmostEqual(a, b, delta=0.00006)  # four decimals, rounded
        return verts, faces

    def test_installed_from_the_zip_with_its_menu_entry_and_options(self):
        self.assertIn(ADDON.__name__, bpy.context.preferences.addons)
        self.assertTrue(any(getattr(f, "__module__", "").startswith(ADDON.__name__)
                            for f in bpy.types.TOPBAR_MT_file_export._dyn_ui_initialize()))
        props = bpy.ops.export_scene.tovrek_x.get_rna_type().properties
        names = ("use_selection", "use_shared_vertices", "axes", "use_flip_z", "use_transform", "global_scale",
                 "use_modifiers", "convert_to_room")
        defaults = {name: props[name].default for name in names}
        self.assertEqual(defaults, {"use_selection": True, "use_shared_vertices": True, "axes": 'DESCENT3',
                                    "use_flip_z": True, "use_transform": True, "global_scale": 1.0,
                                    "use_modifiers": True, "convert_to_room": False})
        # The export's Scale and the panel's take the same range.
        panel = bpy.context.scene.tovrek_room.bl_rna.properties["global_scale"]
        for scale in (props["global_scale"], panel):
            self.assertEqual([round(v, 6) for v in (scale.hard_min, scale.soft_min, scale.soft_max, scale.hard_max)],
                             [0.001, 0.01, 100.0, 1000.0])

    def test_export_alone_writes_no_room(self):
        cube_object()
        self.assertEqual(self.export("cube"), {'FINISHED'})
        self.assertTrue(os.path.isfile(work_path("cube.x")))
        self.assertFalse(os.path.exists(work_path("cube.orf")))

    def test_cube_mixed_and_modifier_meshes_become_rooms_in_one_export(self):
        cube = cube_object()
        mixed = mesh_object("Mixed", [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0), (2, 0, 0), (2, 1, 0),
                                      (3, 0, 0), (3, 1, 0), (4, 0.5, 0), (3.5, 2, 0)],
                            [(0, 1, 2), (1, 4, 5, 3), (4, 6, 8, 7, 9, 5)])
        stacked = cube_object("Stacked")
        stacked.modifiers.new("Bevel", 'BEVEL').width = 0.1
        stacked.modifiers.new("Subdivision", 'SUBSURF').levels = 1
        stacked.modifiers.new("Array", 'ARRAY').count = 2
        mixed.rotation_euler = (0.5, 0, 0)
        stacked.location = (3, -2, 1)
        for obj in (cube, mixed, stacked):
            for shared in (True, False):
                for axes in ('DESCENT3', 'BLENDER'):
                    for flip in (True, False):
                        with self.subTest(obj=obj.name, shared=shared, axes=axes, flip=flip):
                            select_only(obj)
                            name = "%s-%d%s%d" % (obj.name, shared, axes, flip)
                            self.export(name, use_shared_vertices=shared, axes=axes, use_flip_z=flip,
                                        convert_to_room=True)
                            self.assertRoom(name, obj, shared=shared, axes=axes, flip=flip)
        # The modifiers reached the room: bevel, subdivision and array make many more vertices.
        verts, _ = read_room(work_path("Stacked-1DESCENT31.orf"))
        self.assertGreater(len(verts), 8 * 8)

    def test_a_textured_room_has_one_vertex_per_position_and_every_corner_its_uv(self):
        # Four quads over a 3 x 3 grid, two materials and an empty slot between
        # them, and a UV of its own for every corner: a seam at every edge.
        stone, matcen = bpy.data.materials.new("Stone Wall"), bpy.data.materials.new("Matcen.Lightning")
        verts = [(x * 4, y * 4, 0) for y in range(3) for x in range(3)]
        faces = [(0, 1, 4, 3), (1, 2, 5, 4), (3, 4, 7, 6), (4, 5, 8, 7)]
        uvs = [(f + 0.25 * k, 0.125 * (f + k)) for f in range(4) for k in range(4)]
        room = mesh_object("Room", verts, faces, [stone, None, matcen], [0, 1, 2, 0], uvs)
        reports = save("room.x", convert_to_room=True)
        self.assertIn(('INFO', "tovrek: Welded 16 vertices into 9"), reports)
        self.assertIn(('INFO', "tovrek: Found 2 textures; 1 faces have none"), reports)
        with open(work_path("room.x")) as f:
            self.assertIn("Mesh {\n16;\n", f.read())

        got_verts, got_faces = self.assertRoom("room", room)
        self.assertEqual(len(got_verts), 9)
        names, textures, corner_uvs = read_textures(work_path("room.orf"))
        self.assertEqual(names, ["Stone Wall", "", "Matcen.Lightning"])
        self.assertEqual(textures, [0, 1, 2, 0])
        # Each corner, in the order the room writes them (each face turned
        # around to keep its side), carries its loop's (u, -v).
        for f in range(4):
            loops = [4 * f + k for k in (0, 3, 2, 1)]
            self.assertEqual(corner_uvs[f], [(uvs[k][0], -uvs[k][1]) for k in loops], "face %d" % f)

    def test_modifiers_can_be_left_out(self):
        stacked = cube_object("Stacked")
        stacked.modifiers.new("Array", 'ARRAY').count = 3
        self.export("plain", use_modifiers=False, convert_to_room=True)
        verts, faces = self.assertRoom("plain", stacked, modifiers=False)
        self.assertEqual((len(verts), len(faces)), (8, 6))
        self.export("applied", use_modifiers=True, convert_to_room=True)
        verts, faces = self.assertRoom("applied", stacked)
        # Three cubes in a row, each touching the next: welded, the corners
        # they share are one vertex each.
        self.assertEqual((len(verts), len(faces)), (16, 18))
        self.export("unwelded", use_modifiers=True, use_textures=False, convert_to_room=True)
        verts, faces = self.assertRoom("unwelded", stacked, textures=False)
        self.assertEqual((len(verts), len(faces)), (24, 18))

    def test_conversion_reports_what_it_wrote_and_tovreks_console(self):
        cube_object()  # modelled from outside, as Blender's default cube is, without a UV map
        outward = ('WARNING', room_check.FACES_POINT_OUT)
        no_uvs = ('WARNING', limits.NO_TEXTURE_COORDS)
        self.assertEqual(save("cube.x"), [no_uvs, outward, ('INFO', "Wrote " + work_path("cube.x"))])
        # Converting, tovrek's warning stands alone.
        self.assertEqual(save("cube.x", convert_to_room=True), [
            outward,
            ('INFO', "Wrote " + work_path("cube.x")),
            ('INFO', "tovrek: Found 8 vertices"),
            ('INFO', "tovrek: Found 6 faces"),
            ('INFO', "tovrek: Found 0 textures; 6 faces have none"),
            ('INFO', "tovrek: Welded 8 vertices into 8"),
            no_uvs,
            ('INFO', "tovrek: We're done!"),
            ('INFO', "Wrote " + work_path("cube.orf")),
        ])
        self.assertEqual(save("cube.x", use_textures=False, convert_to_room=True), [
            outward,
            ('INFO', "Wrote " + work_path("cube.x")),
            ('INFO', "tovrek: Found 8 vertices"),
            ('INFO', "tovrek: Found 6 faces"),
            ('INFO', "tovrek: We're done!"),
            ('INFO', "Wrote " + work_path("cube.orf")),
        ])

    def test_tovrek_on_path_or_beside_the_add_on_when_no_path_is_set(self):
        cube_object()
        on_path, nowhere = work_path("bin"), work_path("empty")
        os.makedirs(on_path, exist_ok=True)
        os.makedirs(nowhere, exist_ok=True)
        shutil.copy(TOVREK, os.path.join(on_path, "tovrek"))
        beside = os.path.join(os.path.dirname(ADDON.__file__), "tovrek")
        broken = os.path.join(work_path("broken"))
        with open(broken, "w") as f:
            f.write("#!/bin/sh\necho broken\nexit 1\n")
        os.chmod(broken, 0o755)
        cases = [
            # A broken one beside the add-on answers no version: the one on PATH runs.
            ("on PATH", on_path, broken, None),
            ("beside the add-on", nowhere, TOVREK, None),
            ("nowhere", nowhere, None, "tovrek was not found: set its path in the add-on's preferences"),
        ]
        path = os.environ["PATH"]
        try:
            for what, folder, addon_copy, refusal in cases:
                with self.subTest(what):
                    os.environ["PATH"] = folder
                    if addon_copy:
                        shutil.copy(addon_copy, beside)
                    elif os.path.exists(beside):
                        os.remove(beside)
                    if refusal:
                        with self.assertRaises(errors.TovrekError) as raised:
                            save("cube.x", convert_to_room=True, tovrek_path="")
                        self.assertEqual(str(raised.exception), refusal)
                    else:
                        reports = save("cube.x", convert_to_room=True, tovrek_path="")
                        self.assertIn(('INFO', "tovrek: We're done!"), reports)
                        passed = [m for level, m in reports if m.startswith("did not use")]
                        self.assertEqual(passed, ["did not use the tovrek at %s: it answers no version, and the add-on "
                                                  "needs tovrek 0.9.0" % beside] if addon_copy == broken else [])
                        self.assertRoom("cube", bpy.context.active_object)
        finally:
            os.environ["PATH"] = path
            if os.path.exists(beside):
                os.remove(beside)

    def test_tovreks_refusal_is_an_error_with_its_message(self):
        cube_object()
        os.makedirs(work_path("cube.orf"))  # a folder where the room file should go
        try:
            with self.assertRaises(RuntimeError) as raised:
                self.export("cube", convert_to_room=True)
            self.assertIn("tovrek did not convert it:", str(raised.exception))
            self.assertIn("cube.orf: cannot put the new room file in place", str(raised.exception))
        finally:
            os.rmdir(work_path("cube.orf"))

    def test_refusals_write_nothing(self):
        cases = []
        camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
        bpy.context.scene.collection.objects.link(camera)
        cases.append(("a camera", camera, {}, "'Camera' is not a mesh object; a room is made from one mesh"))
        cases.append(("a mesh without faces", lambda: mesh_object("Points", [(0, 0, 0), (1, 0, 0)], []), {},
                      "'Points' has no faces; the level editor cannot load a room without faces"))
        cases.append(("33124 shared vertices", lambda: grid("Big", 181, 181), {},
                      "'Big' has 33124 vertices to write; a room file takes at most 32768"))
        # Textures are welded back to one vertex per position; without them, every corner is a vertex.
        cases.append(("32772 corners", lambda: grid("Corners", 8193, 1),
                      {"use_shared_vertices": False, "use_textures": False},
                      "'Corners' has 32772 vertices to write (one per face corner: turn on Shared Vertices); "
                      "a room file takes at most 32768"))
        cases.append(("a face of 256 corners", lambda: mesh_object(
            "Disc", [(i, i % 7, 0) for i in range(256)], [tuple(range(256))]), {},
            "'Disc' has a face of 256 corners; a room file face holds at most 255"))
        for what, make, options, message in cases:
            with self.subTest(what):
                obj = make if not callable(make) else make()
                select_only(obj)
                with self.assertRaises(RuntimeError) as raised:
                    self.export("refused", convert_to_room=True, **options)
                self.assertIn(message, str(raised.exception))
                self.assertFalse(os.path.exists(work_path("refused.x")))
                self.assertFalse(os.path.exists(work_path("refused.orf")))

    def test_limits_at_the_edge_pass_and_beyond_warn(self):
        # 32768 vertices: indices up to 32767, the most a room file holds.
        big = grid("Edge", 255, 127)
        self.assertEqual(len(big.data.vertices), 32768)
        limits = ["the room has 32768 vertices; the level editor takes at most 10000.",
                  "the room has 32385 faces; the level editor takes at most 3000."]
        # Each warning once: the add-on's own, or tovrek's when it converts.
        for convert in (False, True):
            with self.subTest(convert_to_room=convert):
                reports = save("edge.x", convert_to_room=convert)
                self.assertEqual([m for level, m in reports if level == 'WARNING'], limits)
                self.assertEqual([m for _, m in reports if "the level editor takes" in m], limits)
        self.assertRoom("edge", big)

        empty_scene()
        disc = mesh_object("Disc", [(i, i % 7, 0) for i in range(65)], [tuple(range(65))])
        reports = save("disc.x", convert_to_room=True)
        self.assertIn(('WARNING', "the room has a face of 65 corners; the level editor takes at most 64 "
                                  "per face."), reports)
        self.assertRoom("disc", disc)

    def test_several_selected_meshes_export_the_active_one_with_a_warning(self):
        first = cube_object("First")
        second = cube_object("Second")
        second.modifiers.new("Array", 'ARRAY').count = 2
        first.select_set(True)
        bpy.context.view_layer.objects.active = second
        reports = save("two.x", convert_to_room=True)
        self.assertIn(('WARNING', "2 mesh objects; a room is one mesh, so only 'Second' is exported"), reports)
        self.assertRoom("two", second)
        # With neither of them active, the first by name.
        bpy.context.view_layer.objects.active = None
        reports = save("two.x", convert_to_room=True)
        self.assertIn(('WARNING', "2 mesh objects; a room is one mesh, so only 'First' is exported"), reports)
        self.assertRoom("two", first)

    def test_whole_scene_when_not_only_the_selection(self):
        cube = cube_object()
        cube.select_set(False)
        with self.assertRaises(RuntimeError) as raised:
            self.export("none")
        self.assertIn("no mesh object is selected; a room is made from one mesh", str(raised.exception))
        self.assertEqual(self.export("scene", use_selection=False, convert_to_room=True), {'FINISHED'})
        self.assertRoom("scene", cube)
        empty_scene()
        with self.assertRaises(RuntimeError) as raised:
            self.export("none", use_selection=False)
        self.assertIn("no mesh object in the scene; a room is made from one mesh", str(raised.exception))

    def test_a_scripted_export_by_a_relative_name_converts_in_its_folder(self):
        cube = cube_object()
        os.makedirs(work_path("sub"), exist_ok=True)
        here = os.getcwd()
        os.chdir(work_path(""))
        try:
            self.assertEqual(bpy.ops.export_scene.tovrek_x(filepath=os.path.join("sub", "room.x"),
                                                           convert_to_room=True), {'FINISHED'})
        finally:
            os.chdir(here)
        self.assertRoom(os.path.join("sub", "room"), cube)

    def test_a_refusal_is_one_error(self):
        camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
        bpy.context.scene.collection.objects.link(camera)
        select_only(camera)
        with self.assertRaises(RuntimeError) as raised:
            self.export("refused")
        self.assertEqual(str(raised.exception).strip(),
                         "Error: 'Camera' is not a mesh object; a room is made from one mesh")

    def test_the_dialog_greys_out_what_the_axes_leave_unused(self):
        class Layout:
            """Keeps each option the dialog shows, and whether it is greyed out."""
            def __init__(self, shown, active=True):
                self.shown, self.active = shown, active

            def prop(self, data, name):
                self.shown.append((name, self.active))

            def row(self):
                return Layout(self.shown)

        for axes, flip_z, textures in (('BLENDER', True, False), ('DESCENT3', False, True)):
            with self.subTest(axes):
                shown = []
                ADDON.ExportTovrekX.draw(types.SimpleNamespace(layout=Layout(shown), axes=axes), bpy.context)
                self.assertEqual([name for name, _ in shown], [
                    "use_selection", "use_shared_vertices", "axes", "use_flip_z", "use_transform", "global_scale",
                    "use_modifiers", "use_textures", "convert_to_room"])
                self.assertEqual([name for name, active in shown if not active],
                                 ["use_flip_z"] * (not flip_z) + ["use_textures"] * (not textures))

    def test_tovrek_that_cannot_be_run_is_an_error(self):
        cube_object()
        with self.assertRaises(errors.TovrekError) as raised:
            save("cube.x", convert_to_room=True, tovrek_path=work_path("no-such-tovrek"))
        self.assertEqual(str(raised.exception),
                         "the tovrek set in the add-on's preferences, %s, is not a file" % work_path("no-such-tovrek"))

    def test_a_file_that_cannot_be_written_is_an_error(self):
        cube_object()
        with self.assertRaises(errors.TovrekError) as raised:
            save(os.path.join("no such folder", "cube.x"))
        self.assertEqual(str(raised.exception), "cannot write %s: No such file or directory"
                         % work_path(os.path.join("no such folder", "cube.x")))


run_tests(Export)
