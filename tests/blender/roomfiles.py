"""Room files written field by field for the tests, in any version of the
layout the level editor's loader reads.

Plain Python: used by the python3 tests and the Blender tests alike.
"""
import struct


def chunk(tag, payload):
    return struct.pack("<ii", tag, len(payload)) + payload


def face(verts, version=4, light=4, texture=0, uvs=None, alphas=None):
    """One face entry: light multiple from version 4, alpha from version 1."""
    out = (struct.pack("<B", light) if version >= 4 else b"") + struct.pack("<ifffh", len(verts), 0, 0, 0, texture)
    for k, v in enumerate(verts):
        u, w = uvs[k] if uvs else (1.0, 1.0)
        out += struct.pack("<hff4f", v, u, w, 0, 0, 0, 0)
        if version >= 1:
            out += struct.pack("<f", alphas[k] if alphas else 1.0)
    return out


def room(verts, faces, version=4, textures=None, old=False, extra=b""):
    """A room file: the header (the old one without a version), the vertices,
    the textures, `extra` chunks, then the faces (each already an entry)."""
    head = chunk(0, struct.pack("<ii", len(verts), len(faces))) if old else \
        chunk(5, struct.pack("<iii", version, len(verts), len(faces)))
    out = head + chunk(1, b"".join(struct.pack("<fff", *v) for v in verts))
    if textures is not None:
        out += chunk(4, struct.pack("<i", len(textures)) + b"".join(t + b"\0" for t in textures))
    return out + extra + chunk(2, b"".join(faces)) + struct.pack("<ii", 3, 4)
