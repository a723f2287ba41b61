"""The add-on's .x text and its checks of a mesh before it is written, on
meshes stated here as the export gathers them from Blender.

Plain Python: runs with python3 alone, no Blender.
"""
import os
import sys
import unittest

from plain_addon import addon_module

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "blender"))
from old_layout import IDENTITY, LOCAL_TRIANGLE, ROOT, ROOT_FLIPPED, triangle_text  # noqa: E402

x_layout = addon_module("x_layout")
limits = addon_module("limits")
room_check = addon_module("room_check")

UP = (0.0, 0.0, 1.0)


def xmesh(verts, faces, name="Tri", matrix=x_layout.IDENTITY, uvs=None, materials=()):
    """An XMesh as gather takes one from Blender, every normal pointing up."""
    return x_layout.XMesh(name=name, matrix=matrix, verts=list(verts), normals=[UP] * len(verts),
                          faces=[tuple(f) for f in faces], corner_normals=[UP] * sum(len(f) for f in faces),
                          uvs=uvs, materials=list(materials), face_materials=[0] * len(faces))


def room_text(mesh, use_shared_vertices=True, axes='DESCENT3', use_flip_z=True, global_scale=1.0):
    room = x_layout.prepare(mesh, use_shared_vertices=use_shared_vertices, axes=axes, use_flip_z=use_flip_z,
                            global_scale=global_scale)
    return x_layout.x_text(mesh, room)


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


def fan(corners):
    """One face of `corners` corners around a centre, in the xy plane."""
    return [(float(k), float(k % 7), 0.0) for k in range(corners)], [tuple(range(corners))]


def triangles(count, extra_verts=0):
    """`count` triangles over three vertices, and `extra_verts` more vertices."""
    return [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)] + [(2.0, 2.0, float(k)) for k in range(extra_verts)], \
        [(0, 1, 2)] * count


class Limits(unittest.TestCase):
    def test_refusals_and_warnings_at_each_limit(self):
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
                self.assertEqual(x_layout.check(xmesh(verts, faces), use_shared_vertices=shared), (refusal, warnings))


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
