# A room file read as the level editor's loader reads it: every version of
# its layout, both headers, the texture chunk, and chunks of other tags passed
# over by their length. What would make the loader read garbage or crash is
# refused, naming the chunk and where it starts. The twin of room/roomread.h,
# which holds tovrek's own room files to the layout it writes. Plain Python.

import struct
from collections import namedtuple

from .errors import TovrekError

# Chunk tags.
OLD_HEADER, VERTICES, FACES, END, TEXTURES, HEADER = 0, 1, 2, 3, 4, 5
CHUNK_NAMES = {OLD_HEADER: "old header", VERTICES: "vertex", FACES: "faces", END: "end", TEXTURES: "texture",
               HEADER: "header"}
# A face's light multiple, in quarters, is stored from this version on; a
# corner's alpha from this one.
LIGHT_VERSION = 4
ALPHA_VERSION = 1
LIGHT_DEFAULT = 4
# The editor keeps this many bytes of a texture's name, and a face's corner
# count in one byte.
NAME_KEPT = 34
MAX_CORNERS = 255

# One face of a room: its vertex indices, each corner's u, v and alpha, its
# light multiple and its texture's name ("" for none; None without a texture
# chunk).
Face = namedtuple("Face", "verts uvs alphas light texture")

# A room: its version, vertices as (x, y, z), faces as Face records, and its
# texture names (None without a texture chunk).
Room = namedtuple("Room", "version verts faces textures")


def text(name):
    """A texture name's bytes as text: UTF-8 as tovrek writes Blender's names,
    else each byte a character."""
    try:
        return name.decode("utf-8")
    except UnicodeDecodeError:
        return name.decode("latin-1")


def read_room(data, name):
    """The room in `data`, the room file `name`; raises TovrekError naming the
    file, the chunk and its byte offset where the editor would misread it."""
    at = 0
    chunk, start = None, 0

    def bad(why):
        if chunk is None:
            return TovrekError("%s: at byte %d: %s" % (name, at, why))
        what = "the %s chunk" % CHUNK_NAMES[chunk] if chunk in CHUNK_NAMES else "the chunk of tag %d" % chunk
        return TovrekError("%s: %s at byte %d: %s" % (name, what, start, why))

    def take(fmt, what):
        nonlocal at
        size = struct.calcsize(fmt)
        if at + size > len(data):
            raise bad("the file ends inside %s" % what)
        values = struct.unpack_from(fmt, data, at)
        at += size
        return values

    def room_for(count, each, what):
        if count < 0:
            raise bad("it gives %d %s" % (count, what))
        if count * each > len(data) - at:
            raise bad("it gives %d %s, more than the rest of the file can hold" % (count, what))

    version, counts, verts, faces, textures = 0, None, [], [], None
    while True:
        chunk = None
        if at + 8 > len(data):
            raise bad("the file ends before its end chunk" if at == len(data)
                      else "the file ends inside a chunk's head")
        chunk, length = struct.unpack_from("<ii", data, at)
        start = at
        at += 8
        if chunk == END:
            return Room(version, verts, faces, textures)
        if chunk in (OLD_HEADER, HEADER):
            version, = take("<i", "the version") if chunk == HEADER else (0,)
            counts = take("<ii", "the counts")
            if counts[0] < 0 or counts[1] < 0:
                raise bad("it gives %d vertices and %d faces" % counts)
        elif chunk == VERTICES:
            if counts is None:
                raise bad("it comes before the header")
            room_for(counts[0], 12, "vertices")
            verts = list(struct.iter_unpack("<fff", data[at:at + 12 * counts[0]]))
            at += 12 * counts[0]
        elif chunk == TEXTURES:
            count, = take("<i", "the count of names")
            room_for(count, 1, "texture names")
            textures = []
            for k in range(count):
                nul = data.find(b"\0", at)
                if nul < 0:
                    raise bad("the file ends inside texture name %d" % k)
                textures.append(text(data[at:nul][:NAME_KEPT]))
                at = nul + 1
        elif chunk == FACES:
            if counts is None:
                raise bad("it comes before the header")
            light_bytes = 1 if version >= LIGHT_VERSION else 0
            corner = struct.Struct("<hff16x" + ("f" if version >= ALPHA_VERSION else ""))
            room_for(counts[1], light_bytes + 18, "faces")
            faces = []
            for i in range(counts[1]):
                light = take("<B", "face %d" % i)[0] if light_bytes else LIGHT_DEFAULT
                n, texture = take("<i12xh", "face %d" % i)
                if n < 0 or n > MAX_CORNERS:
                    raise bad("face %d has %d corners; the level editor keeps at most %d" % (i, n, MAX_CORNERS))
                room_for(n, corner.size, "corners for face %d" % i)
                if textures is not None and not 0 <= texture < len(textures):
                    raise bad("face %d names texture %d; the texture chunk lists %d" % (i, texture, len(textures)))
                rows = list(corner.iter_unpack(data[at:at + n * corner.size]))
                at += n * corner.size
                indices = [row[0] for row in rows]
                wrong = next((v for v in indices if not 0 <= v < len(verts)), None)
                if wrong is not None:
                    raise bad("face %d names vertex %d; the room has %d vertices" % (i, wrong, len(verts)))
                faces.append(Face(indices, [(row[1], row[2]) for row in rows],
                                  [row[3] if len(row) > 3 else 1.0 for row in rows], light,
                                  None if textures is None else textures[texture]))
        else:
            if length < 0 or length > len(data) - at:
                raise bad("it says it holds %d bytes; the file holds %d more" % (length, len(data) - at))
            at += length


def blender_faces(room):
    """The faces of `room` that Blender can hold, by their index, and the
    indices of those it cannot: fewer than 3 corners, or a vertex twice."""
    kept, left_out = [], []
    for i, face in enumerate(room.faces):
        (kept if len(face.verts) >= 3 and len(set(face.verts)) == len(face.verts) else left_out).append(i)
    return kept, left_out
