"""Times the import of room files in Blender: a room at the level editor's
limits (10000 vertices, 3000 faces) and a room of 100000 faces, each read and
made into a mesh object.

  blender -b --factory-startup --python bench/import_room.py [-- RUNS]

Not a test: CI does not run it and nothing here asserts a time. bench/run
runs it where Blender is installed. The rooms are written here, field by field.
"""
import os
import struct
import sys
import tempfile

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "blender"), os.path.join(HERE, "..", "tests", "blender")]
from io_export_tovrek import import_orf, roomfile  # noqa: E402
from roomfiles import chunk  # noqa: E402
from timing import median_time  # noqa: E402


def grid_room(side, faces):
    """A textured room of `side` x `side` vertices and `faces` quads laid over
    them row by row, the rows starting again where the grid ends, written as
    tovrek writes a room."""
    verts = [(float(x), 0.0, float(y)) for y in range(side) for x in range(side)]
    corner = struct.Struct("<hff4ff")
    entries = bytearray()
    for k in range(faces):
        x, y = k % (side - 1), (k // (side - 1)) % (side - 1)
        v = y * side + x
        entries += struct.pack("<Bifffh", 4, 4, 0, 0, 0, k % 2)
        for i, u, w in ((v, 0, 0), (v + side, 0, -1), (v + side + 1, 1, -1), (v + 1, 1, 0)):
            entries += corner.pack(i, u, w, 0, 0, 0, 0, 1.0)
    names = [b"CED Grid1", b"Matcen Lightning"]
    return (chunk(5, struct.pack("<iii", 4, len(verts), faces)) +
            chunk(1, b"".join(struct.pack("<fff", *v) for v in verts)) +
            chunk(4, struct.pack("<i", len(names)) + b"".join(n + b"\0" for n in names)) +
            chunk(2, bytes(entries)) + struct.pack("<ii", 3, 4))


def main():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    runs = int(argv[0]) if argv else 5
    folder = tempfile.mkdtemp(prefix="tovrek-bench-import-")
    print("Blender %s" % bpy.app.version_string)
    for what, side, faces in (("the editor's limits, 10000 vertices and 3000 faces", 100, 3000),
                              ("32761 vertices and 100000 faces", 181, 100000)):
        path = os.path.join(folder, "room.orf")
        with open(path, "wb") as f:
            f.write(grid_room(side, faces))
        data = open(path, "rb").read()

        def whole():
            for obj in list(bpy.data.objects):
                bpy.data.objects.remove(obj)
            for me in list(bpy.data.meshes):
                bpy.data.meshes.remove(me)
            import_orf.load(bpy.context, [path], axes='DESCENT3', global_scale=1.0, game_folder="")

        t_read = median_time(runs, lambda: roomfile.read_room(data, "room.orf"))
        t_whole = median_time(runs, whole)
        print("  %s (%.1f MB): imported in %.3f s, of which reading the file %.3f s"
              % (what, len(data) / 1e6, t_whole, t_read))
        os.remove(path)
    os.rmdir(folder)


main()
