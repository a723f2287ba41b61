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

from xmeshes import SEAM, material, room_of, xmesh  # noqa: E402

x_layout = addon_module("x_layout")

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
        red = x_layout.Material("Red", (1.0, 0.0, 0.0), 0.5, (1.0, 1.0, 1.0))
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
        for name, text in (("Cube", "Cube"), ("Cube.001", "Cube_001"), ("my room", "my_room"), ("1st", "_1st"),
                           ("Metal#2", "Metal_2"), ('a{b}c"d;e,f/g\th', "a_b_c_d_e_f_g_h"), ("\u00c9tage\\3", "\u00c9tage\\3")):
            self.assertEqual(x_layout.x_name(name), text)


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
        self.assertIn(";;\n2;\n3; 0, 2, 1;,\n3; 3, 5, 4;;\n  MeshMaterialList", text)
        self.assertIn("MeshTextureCoords {\n6;\n0.000000;0.000000;,\n1.000000;0.000000;,\n1.000000;-1.000000;,\n"
                      "0.000000;0.000000;,\n2.000000;-1.000000;,\n0.000000;-1.000000;;\n", text)
        # Without a UV map, no split and no texture coordinates; without
        # materials, none listed and every face's index 0, naming none.
        bare = xmesh(SEAM.verts, SEAM.faces)
        text = room_text(bare, use_textures=True)
        self.assertIn("Mesh {\n5;\n", text)
        self.assertNotIn("MeshTextureCoords", text)
        self.assertIn("  MeshMaterialList {\n    0;\n    2;\n    0,\n    0;;\n  }  //End of MeshMaterialList\n", text)

    def test_a_vertex_split_by_its_corners_uvs_across_three_faces(self):
        # Vertex 0's corners have the UV (0, 0) in the first two faces and
        # (0.5, 0.5) in the third: it is written twice, each corner naming its own.
        mesh = xmesh([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (-1, 1, 0)], [(0, 1, 2), (0, 2, 3), (0, 3, 4)],
                     uvs=[(0, 0), (1, 0), (1, 1), (0, 0), (1, 1), (0, 1), (0.5, 0.5), (0, 1), (-1, 1)])
        text = room_text(mesh, use_textures=True)
        self.assertIn(";;\n3;\n3; 0, 3, 2;,\n3; 0, 4, 3;,\n3; 1, 5, 4;;\n  MeshMaterialList", text)
        self.assertIn("MeshTextureCoords {\n6;\n0.000000;0.000000;,\n0.500000;-0.500000;,\n1.000000;0.000000;,\n"
                      "1.000000;-1.000000;,\n0.000000;-1.000000;,\n-1.000000;-1.000000;;\n", text)

    def test_a_copied_materials_texture_name_without_its_suffix(self):
        # The block's name holds only what the .x text can hold; the texture's
        # name travels whole, but for the ".001" of a copy.
        text = room_text(SEAM._replace(materials=[material("Metal#2 {best}.001")]), use_textures=True)
        self.assertIn('  Material Metal_2__best__001 {\n', text)
        self.assertIn('    TextureFilename {\n      "Metal#2 {best}";\n    }\n', text)

    def test_each_faces_material_by_its_place_among_the_listed_ones(self):
        # Empty slots are not listed: a later material moves up by one for
        # each before it, and a face in an empty slot, or past the last slot
        # (Blender draws it with the last), names what stands there.
        mesh = SEAM._replace(materials=[material("A"), material("B"), None, material("C")],
                             faces=[(0, 1, 2)] * 5, face_materials=[3, 0, 2, 1, 9], uvs=None)
        text = room_text(mesh, use_textures=True)
        self.assertIn("  MeshMaterialList {\n    3;\n    5;\n    2,\n    0,\n    3,\n    1,\n    2;;\n", text)
        self.assertEqual([line.split('"')[1] for line in text.splitlines() if line.startswith('      "')], ["A", "B", "C"])


if __name__ == "__main__":
    unittest.main()
