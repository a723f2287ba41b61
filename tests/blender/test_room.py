# The room as it arrives in the level editor: upright, facing inward, to scale,
# and checked in Blender the way the editor's Verify Room checks it.
import os
import types
import unittest

import bmesh
import bpy
from common import (empty_scene, export_settings, gathered, mesh_object, read_room, report, room_check, room_panel,
                    run_tests, save, work_path)

# A room modelled upright: 20 across (x), 30 deep (y), 10 high (z), floor at
# z = 0, every face pointing into the room (Face Orientation blue inside).
ROOM_VERTS = [(0, 0, 0), (20, 0, 0), (20, 30, 0), (0, 30, 0), (0, 0, 10), (20, 0, 10), (20, 30, 10), (0, 30, 10)]
ROOM_FACES = [(0, 1, 2, 3), (4, 7, 6, 5), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)]


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def centre(points):
    return tuple(sum(c) / len(points) for c in zip(*points))


def editor_normal(verts, face):
    return room_check.face_normal(verts, face)[0]


def warnings_of(reports):
    return [m for level, m in reports if level == 'WARNING']


class Upright(unittest.TestCase):
    def setUp(self):
        empty_scene()

    def test_the_upright_inward_room_arrives_upright_and_inward(self):
        room = mesh_object("Room", ROOM_VERTS, ROOM_FACES, uvs=[(0, 0), (1, 0), (1, 1), (0, 1)] * 6)
        # The fixture as Blender sees it: every face's normal points to the room's middle.
        middle = centre(ROOM_VERTS)
        for poly in room.data.polygons:
            self.assertGreater(sum(n * d for n, d in zip(poly.normal, sub(middle, poly.center))), 0)

        reports = save("room.x", convert_to_room=True)
        self.assertEqual(warnings_of(reports), [])
        verts, faces = read_room(work_path("room.orf"))
        extent = [max(v[k] for v in verts) - min(v[k] for v in verts) for k in range(3)]
        self.assertEqual(extent, [20, 10, 30])  # height along y, as Blender's along z
        inside = centre(verts)
        floor_y = min(v[1] for v in verts)
        floors = 0
        for face in faces:
            normal = editor_normal(verts, face)
            points = [verts[i] for i in face]
            to_middle = sub(inside, centre(points))
            self.assertGreater(sum(n * d for n, d in zip(normal, to_middle)), 0, "face %s points out" % face)
            if all(p[1] == floor_y for p in points):
                floors += 1
                self.assertEqual(tuple(round(c, 6) for c in normal), (0, 1, 0))
        self.assertEqual(floors, 1)

    def test_a_room_rotated_in_object_mode_arrives_as_it_looks(self):
        # Modelled lying on its side, then stood up in Object Mode: the default
        # Apply Transform writes what the viewport shows.
        side = [(x, z, -y) for x, y, z in ROOM_VERTS]
        room = mesh_object("Turned", side, ROOM_FACES)
        room.rotation_euler = (1.5707963267948966, 0, 0)
        bpy.context.view_layer.update()
        save("turned.x", convert_to_room=True)
        verts, _ = read_room(work_path("turned.orf"))
        extent = [round(max(v[k] for v in verts) - min(v[k] for v in verts), 4) for k in range(3)]
        self.assertEqual(extent, [20, 10, 30])

    def test_global_scale_multiplies_every_coordinate(self):
        room = mesh_object("Room", ROOM_VERTS, ROOM_FACES)
        room.location = (1, 2, 3)
        bpy.context.view_layer.update()
        for axes in ('DESCENT3', 'BLENDER'):
            with self.subTest(axes):
                for name, scale in (("one", 1.0), ("scaled", 2.5)):
                    save(name + ".x", axes=axes, global_scale=scale, convert_to_room=True)
                one, one_faces = read_room(work_path("one.orf"))
                scaled, scaled_faces = read_room(work_path("scaled.orf"))
                self.assertEqual(scaled_faces, one_faces)
                for a, b in zip(one, scaled):
                    for x, y in zip(a, b):
                        self.assertAlmostEqual(y, 2.5 * x, places=3)
                self.assertNotEqual(one, scaled)

    def test_faces_that_point_out_warn(self):
        outward = [f[::-1] for f in ROOM_FACES]
        cases = [("the inward room", ROOM_FACES, {}, False),
                 ("the outward box", outward, {}, True),
                 ("the outward box, a vertex per corner", outward, {"use_shared_vertices": False}, True),
                 ("the outward box, open", outward[1:], {}, False)]
        for what, faces, options, warns in cases:
            with self.subTest(what):
                empty_scene()
                mesh_object("Box", ROOM_VERTS, faces)
                reports = save("box.x", **options)
                self.assertEqual(('WARNING', room_check.FACES_POINT_OUT) in reports, warns)

    def test_the_room_check_reports_what_the_editor_would(self):
        verts = [(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0), (20, 0, 0), (20, 10, 3), (50, 50, 50)]
        mesh_object("Checked", verts, [(0, 1, 2, 3), (1, 4, 5, 2)], uvs=[(0, 0)] * 8)
        verify = "the level editor's Verify Room will report "
        self.assertEqual(warnings_of(save("checked.x", use_textures=False)),
                         [verify + "1 non-planar face (face 1)", verify + "1 unused point (vertex 6)"])
        self.assertTrue(os.path.isfile(work_path("checked.x")))
        # Textured, the room is welded, which drops the vertex no face uses.
        self.assertEqual(warnings_of(save("checked.x")), [verify + "1 non-planar face (face 1)"])

    def test_the_shared_vertices_hint_only_where_it_helps(self):
        # Two triangles apart, a corner of one 0.05 above a corner of the
        # other. Textured, the room is welded whatever Shared Vertices says,
        # so the hint to turn it on does not help there.
        verts = [(0, 0, 0), (10, 0, 0), (0, 10, 0), (0, 0, 0.05), (-10, 0, 0.05), (0, -10, 0.05)]
        mesh_object("Near", verts, [(0, 1, 2), (3, 4, 5)], uvs=[(0, 0)] * 6)
        near = "the level editor's Verify Room will report 1 duplicate point (vertex 3)"
        cases = [({"use_textures": False}, [near]),
                 ({"use_textures": False, "use_shared_vertices": False}, [near + "; turn on Shared Vertices"]),
                 ({"use_shared_vertices": False}, [near])]
        for options, expected in cases:
            with self.subTest(**options):
                self.assertEqual(warnings_of(save("near.x", **options)), expected)

class Recorder:
    """Stands in for an operator's reports and for a panel's layout, and keeps
    what they are asked to show."""

    def __init__(self):
        self.reports, self.labels, self.buttons = [], [], []

    def report(self, level, text):
        self.reports.append((next(iter(level)), text))

    def prop(self, data, name):
        pass

    def box(self):
        return self

    def row(self):
        return self

    def label(self, text="", icon='NONE'):
        self.labels.append((text, icon))

    def operator(self, idname, text="", icon='NONE'):
        properties = types.SimpleNamespace()
        self.buttons.append((idname, properties))
        return properties


def drawn():
    """The panel as it draws now: its labels, and each button's operator with its index, if any."""
    layout = Recorder()
    room_panel.VIEW3D_PT_tovrek_room.draw(types.SimpleNamespace(layout=layout), bpy.context)
    return layout.labels, [(idname, getattr(props, "index", None), getattr(props, "texture", False))
                           for idname, props in layout.buttons]


CHECK, SELECT, TRIANGULATE = "mesh.tovrek_room_check", "mesh.tovrek_room_select", "mesh.tovrek_room_triangulate"


def select(index, texture=False):
    """The select operator run as its button runs it: what it returns, and what it reports."""
    recorder = Recorder()
    recorder.index, recorder.texture = index, texture
    return room_panel.MESH_OT_tovrek_room_select.execute(recorder, bpy.context), recorder.reports


class Panel(unittest.TestCase):
    """Three quads side by side, the middle one with a corner lifted by 3, and a
    vertex no face uses. The outer quads show the material Wall, the middle
    one is in an empty slot. The export last ran without textures, so that
    the room keeps the vertex no face uses."""

    def setUp(self):
        empty_scene()
        export_settings(use_textures=False)
        verts = [(x, y, 0) for y in (0, 10) for x in (0, 10, 20, 30)]
        verts[6] = (20, 10, 3)
        self.obj = mesh_object("Quads", verts + [(20, 10, 0), (50, 50, 50)],
                               [(0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 8)],
                               [bpy.data.materials.new("Wall"), None], [0, 1, 0])
        report.keep(None, [], [], False)  # no check yet
        # Everything selected to begin with, so that selecting a finding must deselect the rest.
        for seq in (self.obj.data.vertices, self.obj.data.edges, self.obj.data.polygons):
            for element in seq:
                element.select = True

    def tearDown(self):
        if bpy.context.active_object and bpy.context.active_object.mode != 'OBJECT':
            bpy.ops.object.mode_set(mode='OBJECT')
        export_settings()

    def test_each_finding_and_each_texture_selects_exactly_its_faces_or_vertices(self):
        self.assertTrue(hasattr(bpy.types, "VIEW3D_PT_tovrek_room"))
        cases = [
            ("1 non-planar face (face 1)", False, (False, False, True), [1], [1, 2, 5, 6]),
            ("1 unused point (vertex 9)", False, (True, False, False), [], [9]),
            ("Wall: 2 faces", True, (False, False, True), [0, 2], [0, 1, 2, 3, 4, 5, 7, 8]),
            ("(no texture): 1 face", True, (False, False, True), [1], [1, 2, 5, 6]),
        ]
        for text, texture, mode, faces, verts in cases:
            with self.subTest(text):
                self.setUp()
                self.assertEqual(bpy.ops.mesh.tovrek_room_check(), {'FINISHED'})
                texts = [room_panel.texture_text(use) if texture else room_panel.row_text(use)
                         for use in (report.textures if texture else report.findings)]
                self.assertIn(text, texts)
                self.assertEqual(bpy.ops.mesh.tovrek_room_select(index=texts.index(text), texture=texture), {'FINISHED'})
                self.assertEqual(self.obj.mode, 'EDIT')
                self.assertEqual(tuple(bpy.context.tool_settings.mesh_select_mode), mode)
                bm = bmesh.from_edit_mesh(self.obj.data)
                self.assertEqual([f.index for f in bm.faces if f.select], faces)
                self.assertEqual(sorted(v.index for v in bm.verts if v.select), verts)
                self.tearDown()

    def test_findings_on_faces_that_modifiers_made_are_not_selected(self):
        self.obj.modifiers.new("Subdivision", 'SUBSURF')
        bpy.ops.mesh.tovrek_room_check()
        # The panel names the first three of a finding's faces.
        self.assertEqual(room_panel.row_text(report.findings[0]), "6 non-planar faces (faces 1, 2, 4, ...)")
        modifiers = [('ERROR', "The check was of the mesh with its modifiers applied: apply them, or turn off "
                               "Apply Modifiers in the panel, and check again")]
        self.assertEqual(select(0), ({'CANCELLED'}, modifiers))
        self.assertEqual(select(0, texture=True), ({'CANCELLED'}, modifiers))

    def test_selecting_needs_a_check_of_the_active_mesh(self):
        again = ({'CANCELLED'}, [('ERROR', "Check the room again first")])
        self.assertEqual(select(0), again)  # no check yet
        bpy.ops.mesh.tovrek_room_check()
        self.assertEqual(select(2), again)  # two findings
        self.assertEqual(select(2, texture=True), again)  # two textures
        self.assertEqual(select(-1), again)
        self.assertEqual(select(1), ({'FINISHED'}, []))
        bpy.ops.object.mode_set(mode='OBJECT')
        mesh_object("Other", ROOM_VERTS, ROOM_FACES)
        self.assertEqual(select(1), again)

    def test_the_operators_say_what_stops_them_and_what_they_did(self):
        recorder = Recorder()
        self.assertEqual(room_panel.MESH_OT_tovrek_room_triangulate.execute(recorder, bpy.context), {'FINISHED'})
        self.assertEqual(recorder.reports, [('INFO', "Triangulated 1 face")])
        recorder = Recorder()
        room_panel.MESH_OT_tovrek_room_triangulate.execute(recorder, bpy.context)
        self.assertEqual(recorder.reports, [('INFO', "Triangulated 0 faces")])
        camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
        bpy.context.scene.collection.objects.link(camera)
        bpy.context.view_layer.objects.active = camera
        not_a_mesh = [('ERROR', "the active object is not a mesh; a room is made from one mesh")]
        for operator in (room_panel.MESH_OT_tovrek_room_check, room_panel.MESH_OT_tovrek_room_triangulate):
            with self.subTest(operator.bl_idname):
                recorder = Recorder()
                self.assertEqual(operator.execute(recorder, bpy.context), {'CANCELLED'})
                self.assertEqual(recorder.reports, not_a_mesh)

    def test_the_clean_up_leaves_no_non_planar_face(self):
        bpy.context.scene.tovrek_room.global_scale = 1.0
        bpy.ops.mesh.tovrek_room_check()
        self.assertIn("non-planar", " ".join(room_panel.row_text(f) for f in report.findings))
        self.assertEqual(bpy.ops.mesh.tovrek_room_triangulate(), {'FINISHED'})
        self.assertEqual(len(self.obj.data.polygons), 4)  # the middle quad became two triangles
        _, room = gathered(self.obj)
        self.assertEqual(room_check.verify_room(room.verts, room.faces)["non_planar_faces"], [])
        self.assertNotIn("non-planar", " ".join(room_panel.row_text(f) for f in report.findings))

    def test_the_check_uses_the_scale(self):
        # A lift of 3 at a tenth of the size is 0.3: still too far off the plane;
        # at a fiftieth, 0.06: flat enough for the editor.
        for scale, non_planar in ((0.1, True), (0.02, False)):
            with self.subTest(scale=scale):
                bpy.context.scene.tovrek_room.global_scale = scale
                bpy.ops.mesh.tovrek_room_check()
                texts = " ".join(room_panel.row_text(f) for f in report.findings)
                self.assertEqual("non-planar" in texts, non_planar)
        bpy.context.scene.tovrek_room.global_scale = 1.0


    def test_the_panel_lists_each_finding_with_a_button_or_says_the_room_is_clean(self):
        # Before a check: nothing listed.
        self.assertEqual(drawn(), ([], [(CHECK, None, False), (TRIANGULATE, None, False)]))
        bpy.ops.mesh.tovrek_room_check()
        labels, buttons = drawn()
        self.assertEqual(labels, [("1 non-planar face (face 1)", 'ERROR'), ("1 unused point (vertex 9)", 'ERROR'),
                                  ("Textures", 'TEXTURE'), ("Wall: 2 faces", 'NONE'), ("(no texture): 1 face", 'NONE')])
        self.assertEqual(buttons, [(CHECK, None, False), (SELECT, 0, False), (SELECT, 1, False), (SELECT, 0, True),
                                   (SELECT, 1, True), (TRIANGULATE, None, False)])

        # Faces that point out come first, and have nothing to select.
        empty_scene()
        mesh_object("Outward", ROOM_VERTS, [f[::-1] for f in ROOM_FACES])
        bpy.ops.mesh.tovrek_room_check()
        self.assertEqual(drawn(), ([(room_check.FACES_POINT_OUT, 'ERROR'), ("Textures", 'TEXTURE'),
                                    ("(no texture): 6 faces", 'NONE')],
                                   [(CHECK, None, False), (SELECT, 0, True), (TRIANGULATE, None, False)]))
        self.assertEqual(bpy.ops.mesh.tovrek_room_select(index=0), {'CANCELLED'})

        clean = mesh_object("Clean", ROOM_VERTS, ROOM_FACES)
        bpy.ops.mesh.tovrek_room_check()
        self.assertEqual(drawn()[0][0], (room_check.NOTHING_FOUND, 'CHECKMARK'))
        # Another object made active: the findings are not its own.
        mesh_object("Other", ROOM_VERTS, ROOM_FACES)
        self.assertEqual(drawn()[0], [])
        bpy.context.view_layer.objects.active = clean
        self.assertEqual(drawn()[0][0], (room_check.NOTHING_FOUND, 'CHECKMARK'))

    def test_the_check_reports_each_finding_or_that_there_is_none(self):
        recorder = Recorder()
        self.assertEqual(room_panel.MESH_OT_tovrek_room_check.execute(recorder, bpy.context), {'FINISHED'})
        self.assertEqual(recorder.reports, [('WARNING', "1 non-planar face (face 1)"),
                                            ('WARNING', "1 unused point (vertex 9)")])
        empty_scene()
        mesh_object("Clean", ROOM_VERTS, ROOM_FACES)
        recorder = Recorder()
        room_panel.MESH_OT_tovrek_room_check.execute(recorder, bpy.context)
        self.assertEqual(recorder.reports, [('INFO', room_check.NOTHING_FOUND)])

    def test_check_and_triangulate_take_the_edits_of_edit_mode_and_stay_in_it(self):
        bpy.ops.object.mode_set(mode='EDIT')
        bm = bmesh.from_edit_mesh(self.obj.data)
        bm.verts.ensure_lookup_table()
        bm.verts[9].co = (20, 10, 0)  # the unused vertex now doubles vertex 8
        bmesh.update_edit_mesh(self.obj.data)
        self.assertEqual(bpy.ops.mesh.tovrek_room_check(), {'FINISHED'})
        self.assertEqual(self.obj.mode, 'EDIT')
        texts = [room_panel.row_text(f) for f in report.findings]
        self.assertEqual(texts, ["1 non-planar face (face 1)", "1 duplicate point (vertex 9)",
                                 "1 unused point (vertex 9)"])
        self.assertEqual(bpy.ops.mesh.tovrek_room_triangulate(), {'FINISHED'})
        self.assertEqual(self.obj.mode, 'EDIT')
        bpy.ops.object.mode_set(mode='OBJECT')
        self.assertEqual(len(self.obj.data.polygons), 4)

    def test_the_operators_need_an_active_mesh(self):
        camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
        bpy.context.scene.collection.objects.link(camera)
        for active, usable in ((self.obj, True), (camera, False), (None, False)):
            with self.subTest(active=getattr(active, "name", None)):
                bpy.context.view_layer.objects.active = active
                self.assertEqual(bpy.ops.mesh.tovrek_room_check.poll(), usable)
                self.assertEqual(bpy.ops.mesh.tovrek_room_triangulate.poll(), usable)

    def test_an_object_turned_or_scaled_in_object_mode_is_checked_as_it_looks(self):
        # Turned, the same findings. Scaled to a fiftieth, the lift of 3 is
        # 0.06: flat enough for the editor, but the lifted corner is now that
        # close to the vertex below it.
        cases = [((0.7, 0.2, 1.1), (1, 1, 1), ["1 non-planar face (face 1)", "1 unused point (vertex 9)"]),
                 ((0, 0, 0), (0.02, 0.02, 0.02), ["1 duplicate point (vertex 8)", "1 unused point (vertex 9)"])]
        for rotation, scale, texts in cases:
            with self.subTest(rotation=rotation, scale=scale):
                self.obj.rotation_euler = rotation
                self.obj.scale = scale
                bpy.context.view_layer.update()
                bpy.ops.mesh.tovrek_room_check()
                self.assertEqual([room_panel.row_text(f) for f in report.findings], texts)

    def test_triangulate_changes_the_meshs_own_faces_under_its_modifiers(self):
        self.obj.modifiers.new("Subdivision", 'SUBSURF')
        self.assertEqual(bpy.ops.mesh.tovrek_room_triangulate(), {'FINISHED'})
        self.assertEqual(len(self.obj.data.polygons), 4)
        self.assertEqual([m.type for m in self.obj.modifiers], ['SUBSURF'])


class PanelChecksTheExportsRoom(unittest.TestCase):
    """The panel checks the room the export writes with the options it last
    ran with, and names what it finds by the mesh's own faces and vertices."""

    def setUp(self):
        empty_scene()
        report.keep(None, [], [], False)

    def tearDown(self):
        if bpy.context.active_object and bpy.context.active_object.mode != 'OBJECT':
            bpy.ops.object.mode_set(mode='OBJECT')
        export_settings()

    def checked(self):
        self.assertEqual(bpy.ops.mesh.tovrek_room_check(), {'FINISHED'})
        return [room_panel.row_text(f) for f in report.findings]

    def test_vertices_that_tovrek_welds_are_one_vertex_to_the_check_too(self):
        # Two triangles on separate vertices, 3 and 4 standing on 2 and 1.
        verts = [(0, 0, 0), (4, 0, 0), (4, 4, 0), (4, 4, 0), (4, 0, 0), (0, 4, 0)]
        mesh_object("Split", verts, [(0, 1, 2), (3, 4, 5)], uvs=[(0, 0), (1, 0), (1, 1), (1, 1), (1, 0), (0, 1)])
        self.assertEqual(warnings_of(save("split.x")), [])
        self.assertEqual(self.checked(), [])
        export_settings(use_textures=False)
        self.assertEqual(self.checked(), ["2 duplicate points (vertices 3, 4)"])

    def test_select_selects_the_meshs_own_vertices_and_faces(self):
        # Welded, the loose vertex 0 goes, and the room numbers its vertices
        # from the mesh's vertex 1 on; vertex 4 lies near vertex 3. With a
        # vertex for each corner, the room's vertex 3 is the mesh's vertex 4.
        verts = [(50, 50, 50), (0, 0, 0), (4, 0, 0), (4, 4, 0), (4, 4, 0.05), (4, 8, 0), (0, 8, 0)]
        obj = mesh_object("Near", verts, [(1, 2, 3), (4, 5, 6)])
        for options in (dict(), dict(use_shared_vertices=False)):
            with self.subTest(**options):
                export_settings(**options)
                self.assertEqual(self.checked(), ["1 duplicate point (vertex 4)"])
                self.assertEqual(bpy.ops.mesh.tovrek_room_select(index=0), {'FINISHED'})
                bm = bmesh.from_edit_mesh(obj.data)
                self.assertEqual([v.index for v in bm.verts if v.select], [4])
                bpy.ops.object.mode_set(mode='OBJECT')


run_tests(Upright, Panel, PanelChecksTheExportsRoom)
