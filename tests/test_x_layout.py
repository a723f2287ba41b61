"""The add-on's .x text and its checks of a mesh before it is written, on
meshes stated here as the export gathers them from Blender.

Plain Python: runs with python3 alone, no Blender.
"""
import os
import sys
import unittest

from plain_addon import addon_module

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "blender"))
from old_layout import END, HEADER, IDENTITY, LOCAL_TRIANGLE, ROOT, ROOT_FLIPPED, triangle_text  # noqa: E402

x_layout = addon_module("x_layout")
limits = addon_module("limits")
room_check = addon_module("room_check")

UP = (0.0, 0.0, 1.0)


def xmesh(verts, faces, name="Tri", matrix=x_layout.IDENTITY, uvs=None, materials=()):
    """An XMesh as gather takes one from Blender, every normal pointing up."""
    return x_layout.XMesh(name=name, matrix=matrix, verts=list(verts), normals=[UP] * len(verts),
                          faces=[tuple(f) for f in faces], corner_normals=[UP] * sum(len(f) for f in faces),
                          uvs=uvs, materials=list(materials), face_materials=[0] * len(faces))


def room_of(mesh, use_shared_vertices=True, axes='DESCENT3', use_flip_z=True, global_scale=1.0, use_textures=False):
    return x_layout.prepare(mesh, use_shared_vertices=use_shared_vertices, axes=axes, use_flip_z=use_flip_z,
                            global_scale=global_scale, use_textures=use_textures)


def room_text(mesh, **options):
    return x_layout.x_text(mesh, room_of(mesh, **options))


TRIANGLE = xmesh([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)])


class Text(unittest.TestCase):
    def test_the_text_of_a_triangle(self):
        # The editor's axes take (x, y, z) to (-x, z, -y), and its normal +z to +y.
        editor = "0.000000; 0.000000; 0.000000;,\n-1.000000; 0.000000; 0.000000;,\n0.000000; 0.000000; -1.000000;;\n"
        cases = [
            ("Blender's axes", dict(axes='BLENDER', use_flip_z=False),
             triangle_text(IDENTITY, LOCAL_TRIANGLE, ROOT).replace("3; 0, 2, 1;;", "3; 0, 1, 2;;")),
            ("Blender's axes, z flipped", dict(axes='BLENDER'), triangle_text(IDENTITY, LOCAL_TRIANGLE, ROOT_FLIPPED)),
            ("the editor's axes", {},
             triangle_text(IDENTITY, editor, ROOT).replace("0.000000; 0.000000; 1.000000;", "0.000000; 1.000000; 0.000000;")),
            ("the editor's axes, twice the size", dict(global_scale=2.0),
             triangle_text(IDENTITY, editor.replace("1.000000", "2.000000"), ROOT)
             .replace("0.000000; 0.000000; 1.000000;", "0.000000; 1.000000; 0.000000;")),
        ]
        for what, options, expected in cases:
            with self.subTest(what):
                text = room_text(TRIANGLE, **options)
                self.assertEqual(text.splitlines(), expected.splitlines())
                self.assertEqual(text, expected)

    def test_a_vertex_no_face_uses_and_a_material_index_past_the_slots(self):
        # The loose vertex gets the UV (0, 0); the face whose index is past the
        # last slot gets the last material, as Blender draws it.
        red = ("Red", (1.0, 0.0, 0.0), 0.5, (1.0, 1.0, 1.0))
        mesh = xmesh([(0, 0, 0), (1, 0, 0), (0, 1, 0), (5, 5, 5)], [(0, 1, 2), (2, 1, 0)],
                     uvs=[(0.25, 0.5), (0.75, 0.5), (0.25, 1.0)] * 2, materials=[red, x_layout.DEFAULT_MATERIAL])
        mesh = mesh._replace(face_materials=[0, 7])
        text = room_text(mesh, axes='BLENDER', use_flip_z=False)
        self.assertIn("MeshTextureCoords {\n4;\n0.250000;-0.500000;,\n0.750000;-0.500000;,\n0.250000;-1.000000;,\n"
                      "0.000000;0.000000;;\n", text)
        self.assertIn("  MeshMaterialList {\n    2;\n    2;\n    0,\n    1;;\n  Material Red {", text)

    def test_rounding_is_away_from_zero_at_ties(self):
        for value, text in ((0.03125, "0.031300"), (-0.03125, "-0.031300"), (2.00005, "2.000100"),
                            (0.15625, "0.156300"), (0.00004, "0.000000"), (-0.00004, "0.000000"),
                            (-0.00005, "-0.000100")):
            self.assertEqual(x_layout.num(value), text, value)

    def test_names_as_the_text_takes_them(self):
        for name, text in (("Cube", "Cube"), ("Cube.001", "Cube_001"), ("my room", "my_room"), ("1st", "_1st")):
            self.assertEqual(x_layout.x_name(name), text)


def material(name):
    return (name, (0.8, 0.8, 0.8), 0.5, (1.0, 1.0, 1.0))


# A square of two triangles whose corners at vertex 2 differ in UV (a seam),
# a vertex no face uses, and three material slots, the middle one empty: the
# first face shows the third slot's material, the second the empty slot.
SEAM = xmesh([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (5, 5, 5)], [(0, 1, 2), (0, 2, 3)],
             uvs=[(0, 0), (1, 0), (1, 1), (0, 0), (2, 1), (0, 1)],
             materials=[material("Stone Wall"), None, material("Matcen.Lightning")])._replace(face_materials=[2, 1])

SEAM_TEXT = HEADER + ROOT + "Frame Tri {\n\n" + IDENTITY + """Mesh {
6;
0.000000; 0.000000; 0.000000;,
-1.000000; 0.000000; 0.000000;,
-1.000000; 0.000000; -1.000000;,
-1.000000; 0.000000; -1.000000;,
0.000000; 0.000000; -1.000000;,
-5.000000; 5.000000; -5.000000;;
2;
3; 0, 2, 1;,
3; 0, 4, 3;;
  MeshMaterialList {
    2;
    2;
    1,
    2;;
  Material Stone_Wall {
    0.800000; 0.800000; 0.800000;1.0;;
    0.500000;
    1.000000; 1.000000; 1.000000;;
    0.0; 0.0; 0.0;;
    TextureFilename {
      "Stone Wall";
    }
  }
  Material Matcen_Lightning {
    0.800000; 0.800000; 0.800000;1.0;;
    0.500000;
    1.000000; 1.000000; 1.000000;;
    0.0; 0.0; 0.0;;
    TextureFilename {
      "Matcen.Lightning";
    }
  }
  }  //End of MeshMaterialList
  MeshNormals {
6;
""" + "0.000000; 1.000000; 0.000000;,\n" * 5 + """0.000000; 1.000000; 0.000000;;
2;
3; 0, 2, 1;,
3; 0, 4, 3;;
  }  //End of MeshNormals
MeshTextureCoords {
6;
0.000000;0.000000;,
1.000000;0.000000;,
1.000000;-1.000000;,
2.000000;-1.000000;,
0.000000;-1.000000;,
0.000000;0.000000;;
}  //End of MeshTextureCoords
""" + END


class Textures(unittest.TestCase):
    def test_the_text_of_a_textured_room(self):
        text = room_text(SEAM, use_textures=True)
        self.assertEqual(text.splitlines(), SEAM_TEXT.splitlines())
        self.assertEqual(text, SEAM_TEXT)

    def test_textures_are_for_the_editors_axes_alone(self):
        # Blender's axes write the old layout: no texture names, a vertex for
        # each mesh vertex, the empty slot as the default material.
        old = room_text(SEAM, axes='BLENDER', use_textures=True)
        self.assertEqual(old, room_text(SEAM, axes='BLENDER', use_textures=False))
        self.assertNotIn("TextureFilename", old)
        self.assertIn("Mesh {\n5;\n", old)
        self.assertIn("  MeshMaterialList {\n    3;\n    2;\n    2,\n    1;;\n", old)
        self.assertIn("  Material Material {", old)
        self.assertFalse(room_of(SEAM, axes='BLENDER', use_textures=True).textured)

    def test_one_vertex_per_corner_and_a_mesh_without_uvs_or_materials(self):
        # Without Shared Vertices, a vertex for each corner with its own UV.
        text = room_text(SEAM, use_shared_vertices=False, use_textures=True)
        self.assertIn("Mesh {\n6;\n", text)
        self.assertIn("MeshTextureCoords {\n6;\n0.000000;0.000000;,\n1.000000;0.000000;,\n1.000000;-1.000000;,\n"
                      "0.000000;0.000000;,\n2.000000;-1.000000;,\n0.000000;-1.000000;;\n", text)
        # Without a UV map, no split and no texture coordinates; without
        # materials, none listed and every face's index 0, naming none.
        bare = xmesh(SEAM.verts, SEAM.faces)
        text = room_text(bare, use_textures=True)
        self.assertIn("Mesh {\n5;\n", text)
        self.assertNotIn("MeshTextureCoords", text)
        self.assertIn("  MeshMaterialList {\n    0;\n    2;\n    0,\n    0;;\n  }  //End of MeshMaterialList\n", text)

    def test_each_faces_material_by_its_place_among_the_listed_ones(self):
        # Empty slots are not listed: a later material moves up by one for
        # each before it, and a face in an empty slot, or past the last slot
        # (Blender draws it with the last), names what stands there.
        mesh = SEAM._replace(materials=[material("A"), material("B"), None, material("C")],
                             faces=[(0, 1, 2)] * 5, face_materials=[3, 0, 2, 1, 9], uvs=None)
        text = room_text(mesh, use_textures=True)
        self.assertIn("  MeshMaterialList {\n    3;\n    5;\n    2,\n    0,\n    3,\n    1,\n    2;;\n", text)
        self.assertEqual([line.split('"')[1] for line in text.splitlines() if line.startswith('      "')], ["A", "B", "C"])

    def test_each_faces_texture_as_tovrek_reads_it(self):
        mesh = SEAM._replace(materials=[material("textures\\CED Grid1.tga"), None, material("Wall.PNG"),
                                        material("a/b/Matcen.Lightning")],
                             faces=[(0, 1, 2)] * 6, face_materials=[3, 0, 1, 2, 0, 9])
        self.assertEqual(x_layout.face_textures(mesh),
                         ["Matcen.Lightning", "CED Grid1", "", "Wall", "CED Grid1", "Matcen.Lightning"])
        self.assertEqual(x_layout.texture_use(mesh), [
            x_layout.TextureUse("Matcen.Lightning", [0, 5]), x_layout.TextureUse("CED Grid1", [1, 4]),
            x_layout.TextureUse("", [2]), x_layout.TextureUse("Wall", [3])])
        self.assertEqual(x_layout.face_textures(SEAM._replace(materials=[])), ["", ""])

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
        ]
        for what, mesh, expected in cases:
            with self.subTest(what):
                self.assertEqual(x_layout.check(mesh, use_shared_vertices=True, textured=True), expected)
        # 2800 textures, the empty name among them, and one more.
        for count, refused in ((2800, False), (2801, True)):
            mesh = xmesh([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)] * count, uvs=[(0, 0)] * 3 * count,
                         materials=[material("t%d" % k) for k in range(count - 1)])._replace(
                face_materials=list(range(count)))
            mesh = mesh._replace(materials=mesh.materials + [None])
            refusal, _ = x_layout.check(mesh, use_shared_vertices=True, textured=True)
            self.assertEqual(refusal, "'Tri' uses 2801 textures; the level editor reads at most 2800" if refused else None)
        # Welded by tovrek, a textured room's vertices are the mesh's, however many corners it writes.
        self.assertEqual(x_layout.check(xmesh(*triangles(10923)), use_shared_vertices=False, textured=True),
                         (None, [limits.TOO_MANY_FACES % (10923, 3000), limits.NO_TEXTURE_COORDS]))

    def test_the_textured_room_is_checked_as_tovrek_welds_it(self):
        room = room_of(SEAM, use_textures=True)
        verts, faces = x_layout.welded(room)
        self.assertEqual(verts, [room.verts[k] for k in (0, 1, 2, 4)])
        self.assertEqual(faces, [[0, 2, 1], [0, 3, 2]])
        # The split vertex is no duplicate point to the editor, and the loose one is gone.
        self.assertEqual(x_layout.room_findings(room), [])
        self.assertEqual([f.key for f in x_layout.room_findings(room_of(SEAM))], ["unused_points"])


def fan(corners):
    """One face of `corners` corners around a centre, in the xy plane."""
    return [(float(k), float(k % 7), 0.0) for k in range(corners)], [tuple(range(corners))]


def triangles(count, extra_verts=0):
    """`count` triangles over three vertices, and `extra_verts` more vertices."""
    return [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)] + [(2.0, 2.0, float(k)) for k in range(extra_verts)], \
        [(0, 1, 2)] * count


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
                self.assertEqual(x_layout.check(xmesh(verts, faces), use_shared_vertices=shared, textured=False),
                                 (refusal, warnings))


class FindingWarnings(unittest.TestCase):
    def test_each_finding_in_the_exports_words(self):
        outward = room_check.Finding(room_check.POINT_OUT, None, [])
        near = room_check.Finding("duplicate_points", 'VERT', [3])
        flat = room_check.Finding("non_planar_faces", 'FACE', [1, 2, 3, 4, 5, 6])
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
                self.assertEqual(x_layout.finding_warnings([outward, near, flat], use_shared_vertices=shared), expected)


if __name__ == "__main__":
    unittest.main()
