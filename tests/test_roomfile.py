"""Room files read as the level editor's loader reads them: the bytes of
small rooms in each version and header, every prefix of a room, damaged
rooms, and tovrek's own rooms read back.

Plain Python: runs with python3 alone, no Blender:
  python3 tests/test_roomfile.py [TOVREK]
With the built tovrek named, its rooms are read back too.
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

from plain_addon import ROOT, addon_module

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "blender"))
from roomfiles import chunk, face, room  # noqa: E402

errors = addon_module("errors")
roomfile = addon_module("roomfile")
TOVREK = sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else None
Face = roomfile.Face


TRIANGLE = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 2.0, 0.5)]


class Versions(unittest.TestCase):
    def test_each_version_and_header(self):
        uvs = [(0.0, 0.0), (1.0, 0.25), (-0.5, 2.0)]
        cases = [
            ("tovrek's layout, textured", room(TRIANGLE, [face([0, 1, 2], uvs=uvs, texture=1)],
                                              textures=[b"", b"CED Grid1"]),
             roomfile.Room(4, TRIANGLE, [Face([0, 1, 2], uvs, [1.0] * 3, 4, "CED Grid1")], ["", "CED Grid1"])),
            ("version 4, a light multiple and alphas", room(TRIANGLE, [face([2, 1, 0], light=6, alphas=[0.5, 1, 0])]),
             roomfile.Room(4, TRIANGLE, [Face([2, 1, 0], [(1.0, 1.0)] * 3, [0.5, 1.0, 0.0], 6, None)], None)),
            ("version 1: alphas, no light multiple", room(TRIANGLE, [face([0, 1, 2], version=1, alphas=[0.25] * 3)],
                                                          version=1),
             roomfile.Room(1, TRIANGLE, [Face([0, 1, 2], [(1.0, 1.0)] * 3, [0.25] * 3, 4, None)], None)),
            ("version 0 under the new header", room(TRIANGLE, [face([0, 1, 2], version=0)], version=0),
             roomfile.Room(0, TRIANGLE, [Face([0, 1, 2], [(1.0, 1.0)] * 3, [1.0] * 3, 4, None)], None)),
            ("the old header", room(TRIANGLE, [face([0, 1, 2], version=0, uvs=uvs)], old=True),
             roomfile.Room(0, TRIANGLE, [Face([0, 1, 2], uvs, [1.0] * 3, 4, None)], None)),
            ("chunks of other tags passed over", room(TRIANGLE, [face([0, 1, 2])], extra=chunk(9, b"lightmaps")
                                                      + chunk(77, b"")),
             roomfile.Room(4, TRIANGLE, [Face([0, 1, 2], [(1.0, 1.0)] * 3, [1.0] * 3, 4, None)], None)),
            ("a name kept to 34 bytes, and one that is not UTF-8",
             room(TRIANGLE, [face([0, 1, 2])], textures=[b"N" * 40, b"Gr\xfcn"]),
             roomfile.Room(4, TRIANGLE, [Face([0, 1, 2], [(1.0, 1.0)] * 3, [1.0] * 3, 4, "N" * 34)],
                           ["N" * 34, "Gr\u00fcn"])),
            ("an empty room", room([], []), roomfile.Room(4, [], [], None)),
            ("no header at all", struct.pack("<ii", 3, 4), roomfile.Room(0, [], [], None)),
            # Faces of no corners take 19 bytes each, as few as a face can.
            ("nine faces of no corners", room(TRIANGLE, [face([])] * 9),
             roomfile.Room(4, TRIANGLE, [Face([], [], [], 4, None)] * 9, None)),
            ("a face of 255 corners", room(TRIANGLE, [face([0, 1, 2] * 85)]),
             roomfile.Room(4, TRIANGLE, [Face([0, 1, 2] * 85, [(1.0, 1.0)] * 255, [1.0] * 255, 4, None)], None)),
        ]
        for what, data, expected in cases:
            with self.subTest(what):
                self.assertEqual(roomfile.read_room(data, "room.orf"), expected)

    def test_every_prefix_is_read_whole_or_refused(self):
        for version in (0, 1, 4):
            data = room(TRIANGLE, [face([0, 1, 2], version=version), face([2, 1, 0], version=version)],
                        version=version, textures=[b"Wall"], extra=chunk(9, b"x"))
            whole = roomfile.read_room(data, "room.orf")
            for n in range(len(data) + 1):
                with self.subTest(version=version, cut=n):
                    try:
                        read = roomfile.read_room(data[:n], "room.orf")
                    except errors.TovrekError as e:
                        self.assertTrue(str(e).startswith("room.orf: "), str(e))
                    else:
                        self.assertEqual(read, whole)
                        self.assertEqual(n, len(data))

    def test_damaged_rooms(self):
        good_face = face([0, 1, 2])
        header = chunk(5, struct.pack("<iii", 4, 3, 1))
        verts = chunk(1, b"".join(struct.pack("<fff", *v) for v in TRIANGLE))
        end = struct.pack("<ii", 3, 4)
        cases = [
            ("cut short in the vertices", room(TRIANGLE, [good_face])[:40],
             "the vertex chunk at byte 20: it gives 3 vertices, more than the rest of the file can hold"),
            ("no end chunk", room(TRIANGLE, [good_face])[:-8], "at byte %d: the file ends before its end chunk"
             % (len(room(TRIANGLE, [good_face])) - 8)),
            ("a chunk's head cut short", room(TRIANGLE, [good_face])[:-4], "at byte %d: the file ends inside a "
             "chunk's head" % (len(room(TRIANGLE, [good_face])) - 8)),
            ("the vertices at the end of the file", header + verts,
             "at byte 64: the file ends before its end chunk"),
            ("another chunk at the end of the file", header + verts + chunk(9, b"abc"),
             "at byte 75: the file ends before its end chunk"),
            ("vertices before the header", verts + header + chunk(2, good_face) + end,
             "the vertex chunk at byte 0: it comes before the header"),
            ("faces before the header", chunk(2, good_face) + header + verts + end,
             "the faces chunk at byte 0: it comes before the header"),
            ("a negative count", chunk(5, struct.pack("<iii", 4, -3, 1)) + end,
             "the header chunk at byte 0: it gives -3 vertices and 1 faces"),
            ("more faces than the file holds", chunk(5, struct.pack("<iii", 4, 3, 1000)) + verts + chunk(2, good_face)
             + end, "the faces chunk at byte 64: it gives 1000 faces, more than the rest of the file can hold"),
            ("a face cut short", chunk(5, struct.pack("<iii", 4, 3, 2)) + verts + chunk(2, good_face) + bytes(10),
             "the faces chunk at byte 64: the file ends inside face 1"),
            ("more corners than the file holds, head whole",
             header + verts + chunk(2, b"\x04" + struct.pack("<ifffh", 200, 0, 0, 0, 0)) + end,
             "the faces chunk at byte 64: it gives 200 corners for face 0, more than the rest of the file can hold"),
            ("a face of 256 corners", header + verts + chunk(2, b"\x04" + struct.pack("<ifffh", 256, 0, 0, 0, 0)) + end,
             "the faces chunk at byte 64: face 0 has 256 corners; the level editor keeps at most 255"),
            ("a corner naming a vertex that is not there", room(TRIANGLE, [face([0, 3, 2])]),
             "the faces chunk at byte 64: face 0 names vertex 3; the room has 3 vertices"),
            ("a negative vertex index", room(TRIANGLE, [face([0, -1, 2])]),
             "the faces chunk at byte 64: face 0 names vertex -1; the room has 3 vertices"),
            ("a face naming a texture past the list", room(TRIANGLE, [face([0, 1, 2], texture=2)],
                                                           textures=[b"A", b"B"]),
             "the faces chunk at byte 80: face 0 names texture 2; the texture chunk lists 2"),
            ("more names than the file holds", room(TRIANGLE, [good_face])[:64] + chunk(4, struct.pack("<i", 5000)),
             "the texture chunk at byte 64: it gives 5000 texture names, more than the rest of the file can hold"),
            ("a name without its end", room(TRIANGLE, [good_face])[:64] + chunk(4, struct.pack("<i", 2) + b"A\0B"),
             "the texture chunk at byte 64: the file ends inside texture name 1"),
            ("another chunk longer than the file", room(TRIANGLE, [good_face])[:64] + chunk(9, b"")[:4] +
             struct.pack("<i", 99), "the chunk of tag 9 at byte 64: it says it holds 99 bytes; the file holds 0 more"),
        ]
        for what, data, why in cases:
            with self.subTest(what):
                with self.assertRaises(errors.TovrekError) as raised:
                    roomfile.read_room(data, "room.orf")
                self.assertEqual(str(raised.exception), "room.orf: " + why)

    def test_faces_blender_cannot_hold(self):
        read = roomfile.read_room(room(TRIANGLE, [face([0, 1, 2]), face([0, 1]), face([0, 1, 1]), face([]),
                                                  face([2, 1, 0, 2]), face([1, 2, 0])]), "room.orf")
        self.assertEqual(roomfile.blender_faces(read), ([0, 5], [1, 2, 3, 4]))


@unittest.skipUnless(TOVREK, "the built tovrek is not named")
class TovreksRooms(unittest.TestCase):
    def test_what_tovrek_writes_reads_back_as_the_text_states_it(self):
        text = open(os.path.join(ROOT, "examples", "cube.x")).read()
        with tempfile.TemporaryDirectory() as folder:
            cases = [([], "cube.orf", None), (["--textures", "--weld"], "textured.orf", ["Material"])]
            for options, out, textures in cases:
                with self.subTest(options=options):
                    path = os.path.join(folder, "cube.x")
                    with open(path, "w") as f:
                        f.write(text)
                    subprocess.run([TOVREK] + options + [path, os.path.join(folder, out)], check=True,
                                   stdout=subprocess.DEVNULL)
                    with open(os.path.join(folder, out), "rb") as f:
                        read = roomfile.read_room(f.read(), out)
                    self.assertEqual(read.version, 4)
                    self.assertEqual(len(read.verts), 8)
                    self.assertEqual([f.verts for f in read.faces], [[0, 1, 2, 3], [4, 7, 6, 5], [0, 4, 5, 1],
                                                                     [1, 5, 6, 2], [2, 6, 7, 3], [4, 0, 3, 7]])
                    self.assertEqual(read.textures, textures)
                    self.assertEqual({(f.light, tuple(f.alphas)) for f in read.faces}, {(4, (1.0,) * 4)})


if __name__ == "__main__":
    unittest.main()
