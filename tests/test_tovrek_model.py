"""What tovrek makes of the text the add-on writes, as the add-on models it
for its warnings and its panel: texture names, refusals and warnings at each
limit, the welded room and the findings on it.

Plain Python: runs with python3 alone, no Blender.
"""
import unittest

from plain_addon import addon_module
from xmeshes import SEAM, fan, material, room_of, triangles, xmesh

tovrek_model = addon_module("tovrek_model")
limits = addon_module("limits")
room_check = addon_module("room_check")


class Textures(unittest.TestCase):
    def test_the_texture_a_material_stands_for(self):
        # Blender's duplicate suffix is a final '.' and three digits.
        for name, texture in (("CED Grid1.001", "CED Grid1"), ("CED Grid1", "CED Grid1"), ("Wall.tga.002", "Wall"),
                              ("Grid.01", "Grid.01"), ("Grid.0001", "Grid.0001"), ("v1.5", "v1.5"),
                              ("Grate/Bars", "Grate/Bars"), ("a\\b.001", "a\\b"), (".001", "")):
            with self.subTest(name):
                self.assertEqual(tovrek_model.material_texture(name), texture)

    def test_each_faces_texture_as_tovrek_reads_it(self):
        # The export writes a material's name without Blender's duplicate
        # suffix; tovrek drops an image's extension from it.
        mesh = SEAM._replace(materials=[material("CED Grid1.tga"), None, material("Wall.PNG"),
                                        material("Matcen.Lightning.001")],
                             faces=[(0, 1, 2)] * 6, face_materials=[3, 0, 1, 2, 0, 9])
        self.assertEqual(tovrek_model.face_textures(mesh),
                         ["Matcen.Lightning", "CED Grid1", "", "Wall", "CED Grid1", "Matcen.Lightning"])
        self.assertEqual(tovrek_model.texture_use(mesh), [
            tovrek_model.TextureUse("Matcen.Lightning", [0, 5]), tovrek_model.TextureUse("CED Grid1", [1, 4]),
            tovrek_model.TextureUse("", [2]), tovrek_model.TextureUse("Wall", [3])])
        self.assertEqual(tovrek_model.face_textures(SEAM._replace(materials=[])), ["", ""])
        # tovrek's reading of a file name cuts its folders; the export refuses
        # names that hold them, and the panel lists them whole.
        for name, texture in (("textures\\CED Grid1.tga", "CED Grid1"), ("a/b/Matcen.Lightning", "Matcen.Lightning"),
                              ("dir/.TGA", ""), ("y.tga.tga", "y.tga"), ("x.ogf.bak", "x.ogf.bak")):
            with self.subTest(name):
                self.assertEqual(tovrek_model.texture_name(name), texture)
        self.assertEqual(tovrek_model.face_textures(SEAM._replace(materials=[material("Grate/Bars")])),
                         ["Grate/Bars"] * 2)

    def test_what_a_textured_room_is_refused_for_and_warned_of(self):
        long_name = "A" * 34 + "BC"
        cases = [
            ("clean", SEAM, (None, [])),
            ("no UV map", SEAM._replace(uvs=None), (None, [limits.NO_TEXTURE_COORDS])),
            ("a name of 36 bytes", SEAM._replace(materials=[material(long_name)]),
             (None, [limits.LONG_TEXTURE_NAME % (long_name, 34, "A" * 34)])),
            ("a name of exactly 34 bytes", SEAM._replace(materials=[material("A" * 34)]), (None, [])),
            ("a quote in a name", SEAM._replace(materials=[material('the "best" wall')]),
             ("the material 'the \"best\" wall' has a '\"' in its name, which the .x text cannot hold", [])),
            ("a slash in an unused material's name", SEAM._replace(materials=[material("Wall"), material("Grate/Bars")]),
             ("the material 'Grate/Bars' has a '/' in its name, so tovrek would give its faces the texture 'Bars': "
              "name it as the texture it shows", [])),
            ("a backslash in a name", SEAM._replace(materials=[material("tex\\Wall.tga.001")]),
             ("the material 'tex\\Wall.tga.001' has a '\\' in its name, so tovrek would give its faces the texture "
              "'Wall': name it as the texture it shows", [])),
        ]
        for what, mesh, expected in cases:
            with self.subTest(what):
                self.assertEqual(tovrek_model.check(mesh, use_shared_vertices=True, textured=True), expected)
        # 2800 textures, the empty name among them, and one more.
        for count, refused in ((2800, False), (2801, True)):
            mesh = xmesh([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)] * count, uvs=[(0, 0)] * 3 * count,
                         materials=[material("t%d" % k) for k in range(count - 1)])._replace(
                face_materials=list(range(count)))
            mesh = mesh._replace(materials=mesh.materials + [None])
            refusal, _ = tovrek_model.check(mesh, use_shared_vertices=True, textured=True)
            self.assertEqual(refusal, "'Tri' uses 2801 textures; the level editor reads at most 2800" if refused else None)
        # Welded by tovrek, a textured room's vertices are the mesh's, however many corners it writes.
        self.assertEqual(tovrek_model.check(xmesh(*triangles(10923)), use_shared_vertices=False, textured=True),
                         (None, [limits.TOO_MANY_FACES % (10923, 3000), limits.NO_TEXTURE_COORDS]))

    def test_the_textured_room_is_checked_as_tovrek_welds_it(self):
        room = room_of(SEAM, use_textures=True)
        verts, faces, _ = tovrek_model.welded(room)
        self.assertEqual(verts, [room.verts[k] for k in (0, 1, 2, 4)])
        self.assertEqual(faces, [[0, 2, 1], [0, 3, 2]])
        # The split vertex is no duplicate point to the editor, and the loose one is gone.
        self.assertEqual(tovrek_model.room_findings(room), [])
        self.assertEqual([f.key for f in tovrek_model.room_findings(room_of(SEAM))], ["unused_points"])


def two_triangles(near=0.0, loose=()):
    """A square of two triangles on separate vertices, each of the second
    standing `near` away along z from one of the first (3 on 2, 4 on 1), and
    `loose` vertices after them that no face uses."""
    verts = [(0, 0, 0), (4, 0, 0), (4, 4, 0), (4, 4, near), (4, 0, near), (0, 4, 0)]
    return xmesh(verts + list(loose), [(0, 1, 2), (3, 4, 5)], uvs=[(0, 0), (1, 0), (1, 1), (1, 1), (1, 0), (0, 1)])


class Findings(unittest.TestCase):
    """The findings on the room each of the export's settings writes, in the
    numbers of the mesh's own faces and vertices."""

    def test_coincident_vertices_are_one_to_the_editor_only_where_tovrek_welds_them(self):
        mesh = two_triangles()
        self.assertEqual(tovrek_model.room_findings(room_of(mesh, use_textures=True)), [])
        F = room_check.Finding
        self.assertEqual(tovrek_model.room_findings(room_of(mesh)), [F("duplicate_points", 'VERT', [3, 4], 2)])

    def test_vertex_findings_name_the_mesh_vertices_the_room_vertices_come_from(self):
        F = room_check.Finding
        # Near but not on each other: vertices 3 and 4 are duplicate points, and
        # so is the loose vertex 7 beside vertex 0. Welded, the loose vertices
        # go, and the room numbers its vertices without them.
        mesh = two_triangles(near=0.05, loose=[(9, 9, 9), (0.05, 0, 0)])
        mesh = mesh._replace(verts=[mesh.verts[6]] + mesh.verts[:6] + [mesh.verts[7]], faces=[(1, 2, 3), (4, 5, 6)])
        cases = [
            ("textured and welded", dict(use_textures=True), [F("duplicate_points", 'VERT', [4, 5], 2)]),
            ("shared", {}, [F("duplicate_points", 'VERT', [4, 5, 7], 3), F("unused_points", 'VERT', [0, 7], 2)]),
            # Each corner a vertex: every corner on another is a point to the editor.
            ("a vertex for each corner", dict(use_shared_vertices=False), [F("duplicate_points", 'VERT', [4, 5], 2)]),
            ("a vertex for each corner, textured", dict(use_shared_vertices=False, use_textures=True),
             [F("duplicate_points", 'VERT', [4, 5], 2)]),
        ]
        for what, options, expected in cases:
            with self.subTest(what):
                self.assertEqual(tovrek_model.room_findings(room_of(mesh, **options)), expected)

    def test_a_room_vertex_made_of_several_mesh_vertices_names_them_all(self):
        # Vertices 3 and 5 stand on one point, which tovrek welds into one
        # vertex; it lies near vertex 2, and the editor counts one duplicate.
        mesh = xmesh([(0, 0, 0), (4, 0, 0), (4.05, 4, 0), (4, 4, 0), (0, 4, 0), (4, 4, 0)],
                     [(0, 1, 2), (0, 3, 4), (4, 5, 1)], uvs=[(0, 0)] * 9)
        F = room_check.Finding
        self.assertIn(F("duplicate_points", 'VERT', [3, 5], 1), tovrek_model.room_findings(room_of(mesh, use_textures=True)))

    def test_face_findings_keep_the_meshs_own_face_numbers(self):
        # The second face is not flat; a loose vertex before it changes nothing.
        mesh = xmesh([(9, 9, 9), (0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1.5),
                      (0, 1, 1)], [(1, 2, 3, 4), (5, 6, 7, 8)], uvs=[(0, 0)] * 8)
        for options in ({}, dict(use_textures=True), dict(use_shared_vertices=False)):
            with self.subTest(**options):
                self.assertIn(room_check.Finding("non_planar_faces", 'FACE', [1], 1),
                              tovrek_model.room_findings(room_of(mesh, **options)))


class Limits(unittest.TestCase):
    def test_refusals_and_warnings_at_each_limit(self):
        self.maxDiff = None
        big = limits.MAX_ROOM_INDEX + 1  # 32768 vertices: indices up to 32767
        cases = [
            ("no faces", ([(0, 0, 0)], []), True, "'Tri' has no faces; the level editor cannot load a room without faces", []),
            ("a face of 255 corners among triangles", (fan(255)[0], fan(255)[1] + [(0, 1, 2)] * 3), True, None,
             [limits.TOO_MANY_CORNERS % (255, 64)]),
            ("a face of 256 corners among triangles", (fan(256)[0], [(0, 1, 2)] * 3 + fan(256)[1]), True,
             "'Tri' has a face of 256 corners; a room file face holds at most 255", []),
            ("a face of 64 corners", fan(64), True, None, []),
            ("a face of 65 corners", fan(65), True, None, [limits.TOO_MANY_CORNERS % (65, 64)]),
            ("3000 faces", triangles(3000), True, None, []),
            ("3001 faces", triangles(3001), True, None, [limits.TOO_MANY_FACES % (3001, 3000)]),
            ("10000 vertices", triangles(1, 9997), True, None, []),
            ("10001 vertices", triangles(1, 9998), True, None, [limits.TOO_MANY_VERTS % (10001, 10000)]),
            ("32768 vertices", triangles(1, big - 3), True, None, [limits.TOO_MANY_VERTS % (big, 10000)]),
            ("32769 vertices", triangles(1, big - 2), True,
             "'Tri' has 32769 vertices to write; a room file takes at most 32768", []),
            ("3334 faces: 10002 corners, one vertex each", triangles(3334), False, None,
             [limits.TOO_MANY_VERTS % (10002, 10000), limits.TOO_MANY_FACES % (3334, 3000)]),
            ("10923 triangles: 32769 corners, one vertex each", triangles(10923), False, "'Tri' has 32769 vertices to write (one per face corner: turn on Shared Vertices); "
                    "a room file takes at most 32768", []),
        ]
        for what, (verts, faces), shared, refusal, warnings in cases:
            with self.subTest(what):
                self.assertEqual(tovrek_model.check(xmesh(verts, faces), use_shared_vertices=shared, textured=False),
                                 (refusal, warnings))


class FindingWarnings(unittest.TestCase):
    def test_each_finding_in_the_exports_words(self):
        outward = room_check.Finding(room_check.POINT_OUT, None, [], 0)
        near = room_check.Finding("duplicate_points", 'VERT', [3], 1)
        flat = room_check.Finding("non_planar_faces", 'FACE', [1, 2, 3, 4, 5, 6], 6)
        report = "the level editor's Verify Room will report "
        cases = [
            (True, [room_check.FACES_POINT_OUT, report + "1 duplicate point (vertex 3)",
                    report + "6 non-planar faces (faces 1, 2, 3, 4, 5, ...)"]),
            # The hint helps only where each corner is a vertex of its own.
            (False, [room_check.FACES_POINT_OUT, report + "1 duplicate point (vertex 3); turn on Shared Vertices",
                     report + "6 non-planar faces (faces 1, 2, 3, 4, 5, ...)"]),
        ]
        for shared, expected in cases:
            with self.subTest(shared=shared):
                self.assertEqual(tovrek_model.finding_warnings([outward, near, flat], use_shared_vertices=shared), expected)


if __name__ == "__main__":
    unittest.main()
