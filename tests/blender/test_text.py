# The .x text the add-on writes for meshes taken from Blender, line by line,
# against the layout that Blender 2.4x's DirectX exporter wrote and tovrek reads.
import math
import unittest

import bpy
from common import cube_object, empty_scene, gathered, mesh_object, run_tests, x_layout
from old_layout import DEFAULT_MATERIAL, END, HEADER, IDENTITY, LOCAL_TRIANGLE, ROOT, ROOT_FLIPPED, triangle_text

# The example cube, one vertex per corner and z flipped, as Blender 2.4x exported it.
CUBE = HEADER + ROOT_FLIPPED + "Frame Cube {\n\n" + IDENTITY + """Mesh {
24;
1.000000; 1.000000; -1.000000;,
1.000000; -1.000000; -1.000000;,
-1.000000; -1.000000; -1.000000;,
-1.000000; 1.000000; -1.000000;,
1.000000; 1.000000; 1.000000;,
-1.000000; 1.000000; 1.000000;,
-1.000000; -1.000000; 1.000000;,
1.000000; -1.000000; 1.000000;,
1.000000; 1.000000; -1.000000;,
1.000000; 1.000000; 1.000000;,
1.000000; -1.000000; 1.000000;,
1.000000; -1.000000; -1.000000;,
1.000000; -1.000000; -1.000000;,
1.000000; -1.000000; 1.000000;,
-1.000000; -1.000000; 1.000000;,
-1.000000; -1.000000; -1.000000;,
-1.000000; -1.000000; -1.000000;,
-1.000000; -1.000000; 1.000000;,
-1.000000; 1.000000; 1.000000;,
-1.000000; 1.000000; -1.000000;,
1.000000; 1.000000; 1.000000;,
1.000000; 1.000000; -1.000000;,
-1.000000; 1.000000; -1.000000;,
-1.000000; 1.000000; 1.000000;;
6;
4; 0, 3, 2, 1;,
4; 4, 7, 6, 5;,
4; 8, 11, 10, 9;,
4; 12, 15, 14, 13;,
4; 16, 19, 18, 17;,
4; 20, 23, 22, 21;;
  MeshMaterialList {
    1;
    6;
    0,
    0,
    0,
    0,
    0,
    0;;
""" + DEFAULT_MATERIAL + """  }  //End of MeshMaterialList
  MeshNormals {
24;
0.000000; 0.000000; -1.000000;,
0.000000; 0.000000; -1.000000;,
0.000000; 0.000000; -1.000000;,
0.000000; 0.000000; -1.000000;,
0.000000; 0.000000; 1.000000;,
0.000000; 0.000000; 1.000000;,
0.000000; 0.000000; 1.000000;,
0.000000; 0.000000; 1.000000;,
1.000000; 0.000000; 0.000000;,
1.000000; 0.000000; 0.000000;,
1.000000; 0.000000; 0.000000;,
1.000000; 0.000000; 0.000000;,
0.000000; -1.000000; 0.000000;,
0.000000; -1.000000; 0.000000;,
0.000000; -1.000000; 0.000000;,
0.000000; -1.000000; 0.000000;,
-1.000000; 0.000000; 0.000000;,
-1.000000; 0.000000; 0.000000;,
-1.000000; 0.000000; 0.000000;,
-1.000000; 0.000000; 0.000000;,
0.000000; 1.000000; 0.000000;,
0.000000; 1.000000; 0.000000;,
0.000000; 1.000000; 0.000000;,
0.000000; 1.000000; 0.000000;;
6;
4; 0, 3, 2, 1;,
4; 4, 7, 6, 5;,
4; 8, 11, 10, 9;,
4; 12, 15, 14, 13;,
4; 16, 19, 18, 17;,
4; 20, 23, 22, 21;;
  }  //End of MeshNormals
""" + END

# A triangle, a quad and an 8-corner n-gon with shared vertices, two
# materials, UVs, and grid values whose rounding ties go away from zero.
MIXED = HEADER + ROOT_FLIPPED + "Frame _3_mixed_faces {\n\n" + IDENTITY + """Mesh {
14;
0.000000; 0.000000; 0.000000;,
1.000000; 0.000000; 0.000000;,
0.000000; 1.000000; 0.000000;,
1.000000; 1.000000; 0.000000;,
2.031300; -0.156300; 0.000000;,
2.000000; 1.000000; 0.000000;,
4.000000; 0.500000; 0.000000;,
3.707100; 1.207100; 0.000000;,
3.000000; 1.500000; 0.000000;,
2.292900; 1.207100; 0.000000;,
2.000000; 0.500000; 0.000000;,
2.292900; -0.207100; 0.000000;,
3.000000; -0.500000; 0.000000;,
3.707100; -0.207100; 0.000000;;
3;
3; 0, 2, 1;,
4; 1, 3, 5, 4;,
8; 6, 13, 12, 11, 10, 9, 8, 7;;
  MeshMaterialList {
    2;
    3;
    0,
    1,
    1;;
  Material Red_Brick_001 {
    0.750000; 0.125000; 0.062500;1.0;;
    0.250000;
    0.500000; 0.500000; 0.500000;;
    0.0; 0.0; 0.0;;
  }
  Material _2nd {
    0.800000; 0.800000; 0.800000;1.0;;
    0.500000;
    1.000000; 1.000000; 1.000000;;
    0.0; 0.0; 0.0;;
  }
  }  //End of MeshMaterialList
  MeshNormals {
14;
""" + "0.000000; 0.000000; 1.000000;,\n" * 13 + """0.000000; 0.000000; 1.000000;;
3;
3; 0, 2, 1;,
4; 1, 3, 5, 4;,
8; 6, 13, 12, 11, 10, 9, 8, 7;;
  }  //End of MeshNormals
MeshTextureCoords {
14;
0.000000;0.000000;,
1.000000;0.000000;,
0.000000;-1.000000;,
1.000000;-1.000000;,
0.031300;0.000000;,
0.500000;-1.000000;,
0.000000;-0.500000;,
0.125000;-0.500000;,
0.250000;-0.500000;,
0.375000;-0.500000;,
0.500000;-0.500000;,
0.625000;-0.500000;,
0.750000;-0.500000;,
0.875000;-0.500000;;
}  //End of MeshTextureCoords
""" + END


def text_of(obj, **options):
    return x_layout.x_text(*gathered(obj, **options))


def old_text_of(obj, **options):
    """The text in the old exporter's mode: Blender's axes, the object's own coordinates."""
    options.setdefault("use_transform", False)
    return text_of(obj, axes='BLENDER', **options)


def rotated_triangle():
    """A triangle turned a quarter about z, twice as large and moved to (1, 2, 3)."""
    tri = mesh_object("Tri", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)])
    tri.rotation_euler = (0, 0, math.pi / 2)
    tri.scale = (2, 2, 2)
    tri.location = (1, 2, 3)
    bpy.context.view_layer.update()
    return tri


class ExactText(unittest.TestCase):
    def setUp(self):
        empty_scene()

    def assertText(self, got, expected):
        # Line by line first, so that a failure names the line.
        self.assertEqual(got.splitlines(), expected.splitlines())
        self.assertEqual(got, expected)

    def test_cube_in_the_old_layout(self):
        cube = cube_object(materials=[bpy.data.materials.new("Material")])
        self.assertText(old_text_of(cube, use_shared_vertices=False, use_flip_z=True), CUBE)

    def test_mixed_mesh_of_triangles_quads_and_an_ngon(self):
        red = bpy.data.materials.new("Red Brick.001")
        red.diffuse_color = (0.75, 0.125, 0.0625, 1)
        red.specular_intensity = 0.25
        red.specular_color = (0.5, 0.5, 0.5)
        second = bpy.data.materials.new("2nd")
        octagon = [(3 + math.cos(k * math.pi / 4), 0.5 + math.sin(k * math.pi / 4), 0) for k in range(8)]
        verts = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0), (2.03125, -0.15625, 0), (2, 1, 0)] + octagon
        faces = [(0, 1, 2), (1, 4, 5, 3), tuple(range(6, 14))]
        uvs = [(0, 0), (1, 0), (0, 1), (1, 0), (0.03125, 0), (0.5, 1), (1, 1)] + [(k / 8, 0.5) for k in range(8)]
        mixed = mesh_object("3 mixed.faces", verts, faces, [red, second], [0, 1, 1], uvs)
        self.assertText(old_text_of(mixed), MIXED)

    def test_mesh_without_materials_gets_the_default_one(self):
        tri = mesh_object("Tri", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)])
        expected = triangle_text(IDENTITY, LOCAL_TRIANGLE, ROOT).replace("3; 0, 2, 1;;", "3; 0, 1, 2;;")
        self.assertText(old_text_of(tri, use_flip_z=False), expected)

    def test_an_empty_material_slot_keeps_its_place_as_the_default_material(self):
        red, blue = bpy.data.materials.new("Red"), bpy.data.materials.new("Blue")
        for mat in (red, blue):
            mat.diffuse_color = (0.5, 0.25, 0.125, 1)
            mat.specular_intensity = 0.5
            mat.specular_color = (1, 1, 1)
        verts = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
        tri = mesh_object("Tri", verts, [(0, 1, 2), (1, 3, 2), (0, 1, 3)], [red, None, blue], [2, 1, 0])
        text = old_text_of(tri)
        materials = text[text.index("  MeshMaterialList {"):text.index("  }  //End of MeshMaterialList")]

        def material(name):
            return DEFAULT_MATERIAL.replace("Material Material", "Material " + name).replace(
                "0.800000; 0.800000; 0.800000", "0.500000; 0.250000; 0.125000")
        self.assertEqual(materials, "  MeshMaterialList {\n    3;\n    3;\n    2,\n    1,\n    0;;\n" +
                         material("Red") + DEFAULT_MATERIAL + material("Blue"))

    def test_rotated_scaled_object_with_and_without_its_transform(self):
        tri = rotated_triangle()
        # Off: the object's own coordinates, and its matrix in the frame (row vectors).
        frame = """  FrameTransformMatrix {
    0.000000, 2.000000, 0.000000, 0.000000,
    -2.000000, 0.000000, 0.000000, 0.000000,
    0.000000, 0.000000, 2.000000, 0.000000,
    1.000000, 2.000000, 3.000000, 1.000000;;
  }
"""
        self.assertText(old_text_of(tri, use_transform=False), triangle_text(frame, LOCAL_TRIANGLE, ROOT_FLIPPED))
        # On: world coordinates, and nothing left for the frame to do.
        world = "1.000000; 2.000000; 3.000000;,\n1.000000; 4.000000; 3.000000;,\n-1.000000; 2.000000; 3.000000;;\n"
        self.assertText(old_text_of(tri, use_transform=True), triangle_text(IDENTITY, world, ROOT_FLIPPED))

    def test_the_editors_axes_y_up_with_each_face_turned_around(self):
        tri = rotated_triangle()
        # World coordinates (1, 2, 3), (1, 4, 3), (-1, 2, 3) become (-x, z, -y), the
        # face's corners run the other way, and its normal +z becomes +y.
        world = "-1.000000; 3.000000; -2.000000;,\n-1.000000; 3.000000; -4.000000;,\n1.000000; 3.000000; -2.000000;;\n"
        expected = (triangle_text(IDENTITY, world, ROOT).replace("0.000000; 0.000000; 1.000000;", "0.000000; 1.000000; 0.000000;"))
        self.assertText(text_of(tri, use_textures=False), expected)
        # Flip Z belongs to Blender's axes alone.
        self.assertText(text_of(tri, use_flip_z=False, use_textures=False), expected)

    def test_the_frame_places_the_objects_own_coordinates_where_the_world_ones_are(self):
        tri = rotated_triangle()
        tri.rotation_euler = (0.3, -0.7, 1.1)
        tri.scale = (2, 3, 0.5)
        bpy.context.view_layer.update()
        for axes in ('DESCENT3', 'BLENDER'):
            with self.subTest(axes):
                _, local = gathered(tri, use_transform=False, axes=axes, global_scale=2.5, use_textures=False)
                _, world = gathered(tri, use_transform=True, axes=axes, global_scale=2.5, use_textures=False)
                rows = local.frame
                for (x, y, z), want in zip(local.verts, world.verts):
                    # .x frames take row vectors: p' = p * rows.
                    got = [x * rows[0][c] + y * rows[1][c] + z * rows[2][c] + rows[3][c] for c in range(3)]
                    for a, b in zip(got, want):
                        self.assertAlmostEqual(a, b, places=5)
                self.assertEqual(local.faces, world.faces)


run_tests(ExactText)
