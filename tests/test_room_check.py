"""The add-on's room check, against the level editor's Verify Room rules.

Plain Python: runs with python3 alone, no Blender.
"""
import math
import unittest

from plain_addon import addon_module

room_check = addon_module("room_check")

KEYS = {"bad_normals", "concave_faces", "degenerate_faces", "duplicate_faces", "non_planar_faces",
        "duplicate_face_points", "t_joints", "duplicate_points", "unused_points"}

# A box 20 across and 10 high, every face pointing into it by the editor's
# rule (cross(v1 - v0, v2 - v1)): the floor's normal is +z, the ceiling's -z.
BOX_VERTS = [(0, 0, 0), (20, 0, 0), (20, 20, 0), (0, 20, 0), (0, 0, 10), (20, 0, 10), (20, 20, 10), (0, 20, 10)]
BOX_FACES = [[0, 1, 2, 3], [4, 7, 6, 5], [0, 4, 5, 1], [1, 5, 6, 2], [2, 6, 7, 3], [3, 7, 4, 0]]


def pentagon(lift):
    """A flat pentagon whose normal is exactly +z, with one corner lifted:
    that corner is 4/5 of the lift away from the corners' average height."""
    return [(0, 0, 0), (100, 0, 0), (100, 100, 0), (50, 101, lift), (0, 100, 0)], [[0, 1, 2, 3, 4]]


def notch(depth):
    """A square with one side pushed in by `depth`, which makes that corner
    turn the wrong way by 10 depth / (25 + depth^2)."""
    return [(0, 0, 0), (10, 0, 0), (10, 10, 0), (5, 10 - depth, 0), (0, 10, 0)], [[0, 1, 2, 3, 4]]


def sliver(height):
    """A triangle 10 long whose cross products are all 10 * height long."""
    return [(0, 0, 0), (10, 0, 0), (5, height, 0)], [[0, 1, 2]]


def near_points(gap):
    """Two triangles that share no vertex; the second's first point is `gap` above the first's."""
    return ([(0, 0, 0), (10, 0, 0), (0, 10, 0), (0, 0, gap), (-10, 0, 0), (0, -10, 0)],
            [[0, 1, 2], [3, 4, 5]])


def split_edge(offset):
    """A square whose lower edge is met by two squares split at M, with M moved by `offset`.

    The square's edge A -> B has no B -> A: the other side runs B -> M -> A.
    """
    a, b, c, d = (0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)
    p, q, r = (0, -10, 0), (5, -10, 0), (10, -10, 0)
    m = tuple(5 + o if k == 0 else o for k, o in enumerate(offset))
    verts = [a, b, c, d, m, p, q, r]
    return verts, [[0, 1, 2, 3], [0, 5, 6, 4], [4, 6, 7, 1]]


def turn(verts, axis, degrees, shift=(0, 0, 0)):
    """The points turned about `axis` through the origin by `degrees`
    (right-handed), then moved by `shift`."""
    length = math.sqrt(sum(c * c for c in axis))
    x, y, z = (c / length for c in axis)
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    rows = ((c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s),
            (y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s),
            (z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)))
    # Rounded, so that a quarter turn lands exactly on an axis: a wrong choice
    # of projection axes then sees the face edge on.
    return [tuple(round(sum(r[k] * v[k] for k in range(3)) + d, 12) for r, d in zip(rows, shift)) for v in verts]


# Turns that take a face's normal from +z to each of the six axes.
FACING = {"+z": ((1, 0, 0), 0), "-z": ((1, 0, 0), 180), "+x": ((0, 1, 0), 90), "-x": ((0, 1, 0), -90),
          "+y": ((1, 0, 0), -90), "-y": ((1, 0, 0), 90)}

# An L-shaped hexagon facing +z, with one corner that turns the wrong way.
L_VERTS = [(0, 0, 0), (2, 0, 0), (2, 1, 0), (1, 1, 0), (1, 2, 0), (0, 2, 0)]
SQUARE_VERTS = [(0, 0, 0), (2, 0, 0), (2, 2, 0), (0, 2, 0)]


def findings(result):
    return {key: value for key, value in result.items() if value}


class VerifyRoom(unittest.TestCase):
    def test_a_clean_box_has_no_findings(self):
        result = room_check.verify_room(BOX_VERTS, BOX_FACES)
        self.assertEqual(set(result), KEYS)
        self.assertEqual(findings(result), {})
        # The box's faces turned around are as clean.
        self.assertEqual(findings(room_check.verify_room(BOX_VERTS, [f[::-1] for f in BOX_FACES])), {})

    def test_each_check_alone(self):
        cases = [
            ("a sliver triangle", *sliver(0.003), {"bad_normals": [0]}),
            ("an L-shaped hexagon", [(0, 0, 0), (2, 0, 0), (2, 1, 0), (1, 1, 0), (1, 2, 0), (0, 2, 0)],
             [[0, 1, 2, 3, 4, 5]], {"concave_faces": [0]}),
            ("a quad that runs back over a corner", [(0, 0, 0), (10, 0, 0), (20, 0.2, 0)], [[0, 1, 2, 1]],
             {"degenerate_faces": [0]}),
            ("a triangle twice, the second begun at another corner", [(0, 0, 0), (10, 0, 0), (0, 10, 0)],
             [[0, 1, 2], [1, 2, 0]], {"duplicate_faces": [1]}),
            ("a pentagon with a corner lifted", *pentagon(0.5), {"non_planar_faces": [0]}),
            ("a quad with a corner lifted", [(0, 0, 0), (10, 0, 0), (10, 10, 0.5), (0, 10, 0)], [[0, 1, 2, 3]],
             {"non_planar_faces": [0]}),
            ("a quad with a point twice in a row", [(0, 0, 0), (10, 0, 0), (10, 10, 0)], [[0, 1, 2, 2]],
             {"duplicate_face_points": [0]}),
            ("an edge split on one side only", *split_edge((0, 0, 0)), {"t_joints": [0]}),
            ("two points 0.05 apart", *near_points(0.05), {"duplicate_points": [3]}),
            ("a box and a point no face uses", BOX_VERTS + [(50, 50, 50)], BOX_FACES, {"unused_points": [8]}),
        ]
        for what, verts, faces, expected in cases:
            with self.subTest(what):
                self.assertEqual(findings(room_check.verify_room(verts, faces)), expected)

    def test_each_tolerance_from_both_sides(self):
        cases = [
            # The longest cross product against 0.035.
            ("cross product 0.0349", sliver(0.00349), {"bad_normals": [0]}),
            ("cross product 0.0351", sliver(0.00351), {}),
            # A corner's wrong turn against 0.05: depth 0.1225 turns 0.0490, 0.1275 turns 0.0510.
            ("wrong turn 0.0490", notch(0.1225), {}),
            ("wrong turn 0.0510", notch(0.1275), {"concave_faces": [0]}),
            # A corner off the plane against 0.1: lifts of 0.12375 and 0.12625 put it 0.099 and 0.101 away.
            ("0.099 off the plane", pentagon(0.12375), {}),
            ("0.101 off the plane", pentagon(0.12625), {"non_planar_faces": [0]}),
            # Points against 0.1 apart.
            ("points 0.099 apart", near_points(0.099), {"duplicate_points": [3]}),
            ("points 0.101 apart", near_points(0.101), {}),
            # A T-joint's point against 0.1 from the edge's line, and 0.1 from the face's plane.
            ("0.099 from the edge", split_edge((0, -0.099, 0)), {"t_joints": [0]}),
            ("0.101 from the edge", split_edge((0, -0.101, 0)), {}),
            ("0.099 off the plane", split_edge((0, 0, 0.099)), {"t_joints": [0]}),
            ("0.101 off the plane", split_edge((0, 0, 0.101)), {}),
            # Strictly between a and b: at b it is only b's twin.
            ("at the edge's end", split_edge((5, 0, 0)), {"duplicate_points": [4]}),
        ]
        for what, (verts, faces), expected in cases:
            with self.subTest(what):
                self.assertEqual(findings(room_check.verify_room(verts, faces)), expected)

    def test_each_check_alone_on_faces_facing_each_axis(self):
        # The projection and the normal's sign must agree for every side a
        # face can face: a room's floor faces +y once it is in the editor's axes.
        for facing, (axis, degrees) in FACING.items():
            with self.subTest(facing):
                normal = room_check.face_normal(turn(SQUARE_VERTS, axis, degrees), [0, 1, 2, 3])[0]
                self.assertGreater(normal["xyz".index(facing[1])] * (1 if facing[0] == "+" else -1), 0.99)
                self.assertEqual(findings(room_check.verify_room(turn(L_VERTS, axis, degrees), [list(range(6))])),
                                 {"concave_faces": [0]})
                self.assertEqual(findings(room_check.verify_room(turn(SQUARE_VERTS, axis, degrees), [[0, 1, 2, 3]])),
                                 {})
                verts, faces = split_edge((0, 0, 0))
                self.assertEqual(findings(room_check.verify_room(turn(verts, axis, degrees), faces)),
                                 {"t_joints": [0]})

    def test_a_split_edge_turned_and_moved(self):
        # Turned 30 degrees in its plane and moved off the origin, the edge's
        # distances are the same: the tolerance still holds from both sides.
        for offset, expected in (((0, 0, 0), {"t_joints": [0]}), ((0, -0.099, 0), {"t_joints": [0]}),
                                 ((0, -0.101, 0), {}), ((0, 0, 0.099), {"t_joints": [0]}), ((0, 0, 0.101), {})):
            with self.subTest(offset=offset):
                verts, faces = split_edge(offset)
                moved = turn(verts, (0, 0, 1), 30, (3, -7, 2))
                self.assertEqual(findings(room_check.verify_room(moved, faces)), expected)
        # Turned about an oblique axis, off every axis of the projection.
        verts, faces = split_edge((0, 0, 0))
        self.assertEqual(findings(room_check.verify_room(turn(verts, (1, 2, 3), 50, (-4, 9, 1)), faces)),
                         {"t_joints": [0]})
        # Turned to face (0.45, 0.84, -0.29), the editor drops y and sees the
        # point's distance from the edge at 0.945 of its distance in space.
        for offset, expected in (((0, -0.1, 0), {"t_joints": [0]}), ((0, -0.12, 0), {})):
            with self.subTest(oblique=offset):
                verts, faces = split_edge(offset)
                turned = turn(verts, (-1, -1, -1), 160, (2, 3, -4))
                self.assertEqual(findings(room_check.verify_room(turned, faces)), expected)

    def test_a_t_joint_closed_with_a_sliver_triangle(self):
        # The square's edge now has its twin in a triangle along it, whose
        # corners lie on one line: no T-joint, but a face the editor cannot
        # find a normal for.
        verts, faces = split_edge((0, 0, 0))
        self.assertEqual(findings(room_check.verify_room(verts, faces + [[1, 0, 4]])), {"bad_normals": [3]})

    def test_a_clean_box_turned_about_an_oblique_axis(self):
        turned = turn(BOX_VERTS, (1, -2, 0.5), 37, (5, 6, -7))
        self.assertEqual(findings(room_check.verify_room(turned, BOX_FACES)), {})

    def test_values_exactly_at_a_tolerance(self):
        # On a 0.1 grid distances of exactly 0.1 are common: the editor's
        # comparisons decide which side they fall on.
        cases = [
            ("cross product exactly 0.035", sliver(0.0035), {}),
            ("a corner exactly 0.1 off the plane", pentagon(0.125), {}),
            ("points exactly 0.1 apart", near_points(0.1), {}),
            ("exactly 0.1 from the edge", split_edge((0, -0.1, 0)), {"t_joints": [0]}),
            ("exactly 0.1 off the plane", split_edge((0, 0, 0.1)), {"t_joints": [0]}),
        ]
        for what, (verts, faces), expected in cases:
            with self.subTest(what):
                self.assertEqual(findings(room_check.verify_room(verts, faces)), expected)

    def test_rare_faces_as_the_editor_judges_them(self):
        cases = [
            # Every corner's cross product is 0.01 long: the face's normal is
            # the longest of them, and too short to be a good one.
            ("tiny", [(0, 0, 0), (0.1, 0, 0), (0.1, 0.1, 0), (0, 0.1, 0)], [[0, 1, 2, 3]], {"bad_normals": [0]}),
            # A bow-tie: its normal is the first of four equally long cross
            # products, (0, 0, -1), and seen from it the last corner turns the
            # other way.
            ("bow-tie", [(0, 0, 0), (1, 1, 0), (1, 0, 0), (0, 1, 0)], [[0, 1, 2, 3]], {"concave_faces": [0]}),
            # A normal of (-1, -1, 0) / sqrt 2: y beats x, which is not larger,
            # so the face is seen along y, from (z, x), where it turns one way;
            # seen along x it would turn both ways.
            ("non-planar, its normal's largest parts equal", [(0, 0, 0), (2, -2, 0), (2, -2, 2), (0, -0.5, 0)],
             [[0, 1, 2, 3]], {"non_planar_faces": [0]}),
            # A face along a line has the normal (0, 0, 0): every point is in
            # its plane, and it is seen from (x, y). The other face's corner 3
            # lies on its edge 0 -> 1.
            ("collinear, in a T-joint", [(0, 0, 0), (2, 0, 0), (4, 0, 0), (1, 0, 0), (1, 1, 0)],
             [[0, 1, 2], [3, 0, 4]], {"bad_normals": [0], "t_joints": [0]}),
        ]
        for what, verts, faces, expected in cases:
            with self.subTest(what):
                self.assertEqual(room_check.verify_room(verts, faces), {key: expected.get(key, []) for key in KEYS})

    def test_faces_of_fewer_than_three_corners_and_edges_seen_end_on(self):
        # A vertical edge projects to a point: no answer is wrong there, but none may raise.
        verts = [(0, 0, 0), (0, 0, 10), (10, 0, 0)]
        result = room_check.verify_room(verts, [[0, 1], [0], [0, 1, 0, 1], [0, 0, 1, 2]])
        self.assertEqual(result["bad_normals"], [0, 1, 2])
        self.assertEqual(result["degenerate_faces"], [0, 1, 2])
        self.assertEqual(result["duplicate_face_points"], [1, 3])
        # Corners on one line have no normal at all: only a bad normal, neither
        # off a plane nor concave by some made-up one.
        line = [(k * 30.0, k * 30.0, k * 30.0) for k in range(4)]
        self.assertEqual(findings(room_check.verify_room(line, [[0, 1, 2, 3]])), {"bad_normals": [0]})

    def test_duplicates_need_the_same_cyclic_order(self):
        verts = [(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)]
        faces = [[0, 1, 2, 3], [2, 3, 0, 1], [3, 2, 1, 0], [0, 1, 3, 2], [0, 1, 2]]
        self.assertEqual(room_check.verify_room(verts, faces)["duplicate_faces"], [1])

    def test_a_point_close_to_several_earlier_ones_is_reported_once(self):
        verts = [(0, 0, 0), (0.06, 0, 0), (0.03, 0, 0), (5, 5, 5)]
        self.assertEqual(room_check.duplicate_points(verts), [1, 2])

    def test_close_points_on_either_side_of_a_multiple_of_the_distance(self):
        # 0.06 apart across 0 along each axis, either way round.
        for axis in range(3):
            for sign in (1, -1):
                with self.subTest(axis=axis, sign=sign):
                    earlier = tuple(sign * 0.01 if k == axis else 0.5 for k in range(3))
                    later = tuple(-sign * 0.05 if k == axis else 0.5 for k in range(3))
                    self.assertEqual(room_check.duplicate_points([earlier, later]), [1])


class FacesPointOut(unittest.TestCase):
    def test_the_inward_box_does_not_and_the_outward_box_does(self):
        self.assertFalse(room_check.faces_point_out(BOX_VERTS, BOX_FACES))
        self.assertTrue(room_check.faces_point_out(BOX_VERTS, [f[::-1] for f in BOX_FACES]))

    def test_boxes_of_triangles_and_boxes_turned(self):
        triangles = [t for f in BOX_FACES for t in ([f[0], f[1], f[2]], [f[0], f[2], f[3]])]
        turned = turn(BOX_VERTS, (1, 1, 1), 70, (-3, 2, 9))
        cases = [
            ("the inward box of triangles", BOX_VERTS, triangles, False),
            ("the outward box of triangles", BOX_VERTS, [t[::-1] for t in triangles], True),
            ("the inward box turned", turned, BOX_FACES, False),
            ("the outward box turned", turned, [f[::-1] for f in BOX_FACES], True),
            # Closed, but enclosing nothing: it points neither way.
            ("a flat sheet of two faces back to back", BOX_VERTS, [[0, 1, 2, 3], [3, 2, 1, 0]], False),
            ("a tiny outward box", [tuple(c / 200 for c in v) for v in BOX_VERTS], [f[::-1] for f in BOX_FACES], True),
        ]
        for what, verts, faces, out in cases:
            with self.subTest(what):
                self.assertEqual(room_check.faces_point_out(verts, faces), out)

    def test_an_open_mesh_is_not_judged(self):
        outward = [f[::-1] for f in BOX_FACES]
        self.assertFalse(room_check.faces_point_out(BOX_VERTS, outward[1:]))

    def test_corner_vertices_are_judged_by_the_shared_topology(self):
        # One vertex per corner, as with Shared Vertices off: closed only by the mesh's own vertices.
        outward = [f[::-1] for f in BOX_FACES]
        verts = [BOX_VERTS[v] for f in outward for v in f]
        faces = [list(range(4 * k, 4 * k + 4)) for k in range(6)]
        self.assertFalse(room_check.faces_point_out(verts, faces))
        self.assertTrue(room_check.faces_point_out(verts, faces, topology=outward))


class Findings(unittest.TestCase):
    def test_faces_pointing_out_come_first_then_each_check_in_turn(self):
        outward = [f[::-1] for f in BOX_FACES]
        verts = BOX_VERTS + [(20, 20, 10.05), (50, 50, 50)]
        self.assertEqual(room_check.findings(verts, outward), [
            room_check.Finding(room_check.POINT_OUT, None, [], 0),
            room_check.Finding("duplicate_points", 'VERT', [8], 1),
            room_check.Finding("unused_points", 'VERT', [8, 9], 2),
        ])
        self.assertEqual(room_check.findings(BOX_VERTS, BOX_FACES), [])

    def test_each_finding_in_words(self):
        F = room_check.Finding
        cases = [
            (F("non_planar_faces", 'FACE', [3], 1), 5, "1 non-planar face (face 3)"),
            (F("duplicate_points", 'VERT', [1, 2, 3, 4, 5, 6], 6), 5, "6 duplicate points (vertices 1, 2, 3, 4, 5, ...)"),
            (F("unused_points", 'VERT', [7], 1), 5, "1 unused point (vertex 7)"),
            (F("t_joints", 'FACE', [1, 2, 3, 4], 4), 3, "4 faces with T-joints (faces 1, 2, 3, ...)"),
            (F("t_joints", 'FACE', [1, 2, 3], 3), 3, "3 faces with T-joints (faces 1, 2, 3)"),
            (F(room_check.POINT_OUT, None, [], 0), 5, room_check.FACES_POINT_OUT),
            # What the editor counts, and the mesh's own vertices that make them.
            (F("duplicate_points", 'VERT', [4, 9], 1), 5, "1 duplicate point (vertices 4, 9)"),
            (F("duplicate_points", 'VERT', [4], 2), 5, "2 duplicate points (vertex 4)"),
        ]
        for finding, most, text in cases:
            with self.subTest(text):
                self.assertEqual(room_check.describe(finding, most=most), text)


if __name__ == "__main__":
    unittest.main()
