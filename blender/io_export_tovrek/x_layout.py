# The .x text that tovrek reads, in the layout of Blender 2.4x's DirectX
# exporter: a mesh in the axes, scale and vertex sharing the export asks for.
# What tovrek then makes of the text is tovrek_model's. Plain Python: nothing
# here needs Blender, which only export_x.py asks for the mesh.

import math
from collections import namedtuple

# A material as the .x text states it: its name, diffuse rgb, specular power
# and specular rgb.
Material = namedtuple("Material", "name diffuse power specular")

DEFAULT_MATERIAL = Material("Material", (0.8, 0.8, 0.8), 0.5, (1.0, 1.0, 1.0))


# One mesh as the .x text states it, as export_x.gather takes it from Blender:
# verts and normals hold one (x, y, z) per mesh vertex, faces one tuple of
# vertex indices per face, corner_normals and uvs one entry per corner in face
# order (uvs is None without a UV map), materials one Material per material
# slot (None for an empty slot), face_materials one slot index per face;
# matrix is the object's transform as .x rows, or the identity where it is
# applied.
XMesh = namedtuple("XMesh", "name matrix verts normals faces corner_normals uvs materials face_materials")


def round_old(value, digits=4):
    """Rounds as the old exporter's Python did: halves away from zero.

    Python 3 rounds halves to even, which would print grid values such as
    0.03125 differently from the files the old exporter wrote.
    """
    f = 10.0 ** digits
    x = value * f
    x = math.floor(x + 0.5) if x >= 0.0 else math.ceil(x - 0.5)
    return x / f


def num(value):
    return "%f" % round_old(value)


def x_name(name):
    """A name as the .x text takes it in a block's header: '.', blanks and
    every character that would end a name there (braces, quotes, separators,
    what starts a comment) become '_', and a leading digit gets a '_'."""
    name = "".join("_" if c <= " " or c in '.{}";,#/' else c for c in name)
    if name[:1].isdigit():
        name = "_" + name
    return name


def without_duplicate_suffix(name):
    """A material's name without the ".001" that Blender gives a copy: the
    name of the texture it stands for, which the export writes."""
    return name[:-4] if len(name) >= 4 and name[-4] == "." and name[-3:].isdigit() and name[-3:].isascii() else name


HEADER = """xof 0303txt 0032


template VertexDuplicationIndices {
 <b8d65549-d7c9-4995-89cf-53a9a8b031e3>
 DWORD nIndices;
 DWORD nOriginalVertices;
 array DWORD indices[nIndices];
}
template XSkinMeshHeader {
 <3cf169ce-ff7c-44ab-93c0-f78f62d172e2>
 WORD nMaxSkinWeightsPerVertex;
 WORD nMaxSkinWeightsPerFace;
 WORD nBones;
}
template SkinWeights {
 <6f0d123b-bad2-4167-a0d0-80224f25fabb>
 STRING transformNodeName;
 DWORD nWeights;
 array DWORD vertexIndices[nWeights];
 array FLOAT weights[nWeights];
 Matrix4x4 matrixOffset;
}

"""


def frame_matrix(rows):
    lines = ["  FrameTransformMatrix {\n"]
    for i, row in enumerate(rows):
        lines.append("    " + ", ".join(num(v) for v in row) + (";;\n" if i == 3 else ",\n"))
    lines.append("  }\n")
    return "".join(lines)


def vector_lines(vectors):
    last = len(vectors) - 1
    return "".join("%s; %s; %s;%s\n" % (num(x), num(y), num(z), ";" if i == last else ",")
                   for i, (x, y, z) in enumerate(vectors))


def face_lines(faces):
    last = len(faces) - 1
    return "".join("%d; %s;%s\n" % (len(f), ", ".join(str(i) for i in f), ";" if k == last else ",")
                   for k, f in enumerate(faces))


# The level editor's axes: y up, and left-handed like DirectX. Its own
# importer for a z-up format takes (x, y, z) to (-x, z, -y), a mirror, and
# turns every face around so that each keeps its side.
DESCENT3_AXES = ((-1.0, 0.0, 0.0), (0.0, 0.0, 1.0), (0.0, -1.0, 0.0))
BLENDER_AXES = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
IDENTITY = ((1.0, 0.0, 0.0, 0.0), (0.0, 1.0, 0.0, 0.0), (0.0, 0.0, 1.0, 0.0), (0.0, 0.0, 0.0, 1.0))


# The export's Scale, which the Descent 3 Room panel's takes too: one Blender
# unit is one editor unit at 1.0.
SCALE = dict(name="Scale", default=1.0, min=0.001, max=1000.0, soft_min=0.01, soft_max=100.0)


def apply(axes, v, scale=1.0):
    return tuple(scale * (row[0] * v[0] + row[1] * v[1] + row[2] * v[2]) for row in axes)


def turned(face):
    """The face seen from its other side: the first corner kept, the rest reversed."""
    return face[:1] + face[:0:-1]


# The mesh as the .x text states it, after vertex sharing, axes and scale:
# verts, normals and uvs hold one entry per written vertex, faces the written
# corner order, source the mesh vertex each written vertex comes from; root
# and frame are the two frames' matrices as .x rows. A textured room names
# each face's texture and is for tovrek --textures --weld.
XRoom = namedtuple("XRoom", "verts normals faces uvs source root frame textured")


def frame_in(axes, rows, scale):
    """An object's transform, given as .x rows, in other axes and scale.

    The conjugate G W G^-1 with G = scale * axes: what the frame does to the
    converted coordinates is what the transform did to the mesh's own.
    """
    linear = tuple(tuple(sum(axes[i][k] * rows[k][l] * axes[j][l] for k in range(3) for l in range(3))
                         for j in range(3)) + (0.0,) for i in range(3))
    return linear + (apply(axes, rows[3], scale) + (1.0,),)


def face_corners(faces):
    """Each face's corners as (corner, vertex) pairs, the corners numbered
    across all faces in face order, as Blender numbers a mesh's loops."""
    corner = 0
    for face in faces:
        yield [(corner + k, v) for k, v in enumerate(face)]
        corner += len(face)


def prepare(mesh, *, use_shared_vertices, axes, use_flip_z, global_scale, use_textures):
    """The XRoom that the export writes for `mesh`, an XMesh.

    Textures are for the level editor's axes alone: Blender's axes keep the
    old exporter's layout line for line.
    """
    textured = use_textures and axes == 'DESCENT3'
    corners = list(face_corners(mesh.faces))
    if not use_shared_vertices:
        # One vertex per face corner, in face order, as the old exporter wrote them.
        source = [v for f in mesh.faces for v in f]
        normals = mesh.corner_normals
        faces = [[c for c, _ in face] for face in corners]
        uvs = mesh.uvs
    elif textured and mesh.uvs is not None:
        # A vertex for each of its corners' different UVs, in the mesh's
        # vertex order: welded back, the room's vertices are the mesh's own.
        corner_uvs = {}
        for face in corners:
            for c, v in face:
                corner_uvs.setdefault(v, {}).setdefault(mesh.uvs[c], None)
        split = {}
        source, uvs = [], []
        for v in range(len(mesh.verts)):
            for uv in corner_uvs.get(v, {(0.0, 0.0): None}):
                split[(v, uv)] = len(source)
                source.append(v)
                uvs.append(uv)
        faces = [[split[(v, mesh.uvs[c])] for c, v in face] for face in corners]
        normals = [mesh.normals[v] for v in source]
    else:
        source = list(range(len(mesh.verts)))
        normals = mesh.normals
        faces = [list(f) for f in mesh.faces]
        uvs = None
        if mesh.uvs is not None:
            # A vertex keeps the UV of the first corner that uses it.
            uvs = [None] * len(source)
            for face in corners:
                for c, v in face:
                    if uvs[v] is None:
                        uvs[v] = mesh.uvs[c]
            uvs = [uv or (0.0, 0.0) for uv in uvs]

    if axes == 'DESCENT3':
        matrix = DESCENT3_AXES
        root = IDENTITY
    else:
        matrix = BLENDER_AXES
        flip = -1.0 if use_flip_z else 1.0
        root = ((1.0, 0.0, 0.0, 0.0), (0.0, 1.0, 0.0, 0.0), (0.0, 0.0, flip, 0.0), (0.0, 0.0, 0.0, 1.0))
    # Both the editor's axes and the root frame's mirror turn space inside
    # out, so each face turns around to keep its side.
    if axes == 'DESCENT3' or use_flip_z:
        faces = [turned(f) for f in faces]
    frame = frame_in(matrix, mesh.matrix, global_scale)
    verts = [apply(matrix, mesh.verts[v], global_scale) for v in source]
    normals = [apply(matrix, n) for n in normals]
    return XRoom(verts, normals, faces, uvs, source, root, frame, textured)


def x_text(mesh, room):
    """The whole .x text for `mesh`, an XMesh, written as `room`, its XRoom."""
    verts, normals, faces, uvs = room.verts, room.normals, room.faces, room.uvs
    out = [HEADER, "Frame RootFrame {\n\n", frame_matrix(room.root),
           "Frame %s {\n\n" % x_name(mesh.name), frame_matrix(room.frame),
           "Mesh {\n", "%d;\n" % len(verts), vector_lines(verts),
           "%d;\n" % len(faces), face_lines(faces)]

    if room.textured:
        # Each material's name is its texture's: tovrek reads it from the
        # TextureFilename. A face in an empty slot, or of a mesh without
        # materials, names no listed material and gets no texture.
        materials = [m for m in mesh.materials if m is not None]
        listed = [sum(1 for m in mesh.materials[:i] if m is not None) if m is not None else len(materials)
                  for i, m in enumerate(mesh.materials)]
        indices = [0 if slot is None else listed[slot] for slot in face_slots(mesh)]
    else:
        materials = [m or DEFAULT_MATERIAL for m in mesh.materials] or [DEFAULT_MATERIAL]
        indices = [0 if slot is None else slot for slot in face_slots(mesh)]
    out.append("  MeshMaterialList {\n    %d;\n    %d;\n" % (len(materials), len(faces)))
    last = len(faces) - 1
    out.extend("    %d%s\n" % (index, ";;" if k == last else ",") for k, index in enumerate(indices))
    for name, diffuse, power, specular in materials:
        out.append("  Material %s {\n" % x_name(name))
        out.append("    %s; %s; %s;1.0;;\n" % tuple(num(c) for c in diffuse))
        out.append("    %s;\n" % num(power))
        out.append("    %s; %s; %s;;\n" % tuple(num(c) for c in specular))
        out.append("    0.0; 0.0; 0.0;;\n")
        if room.textured:
            out.append("    TextureFilename {\n      \"%s\";\n    }\n" % without_duplicate_suffix(name))
        out.append("  }\n")
    out.append("  }  //End of MeshMaterialList\n")

    out.append("  MeshNormals {\n%d;\n" % len(normals))
    out.append(vector_lines(normals))
    out.append("%d;\n" % len(faces))
    out.append(face_lines(faces))
    out.append("  }  //End of MeshNormals\n")

    if uvs is not None:
        out.append("MeshTextureCoords {\n%d;\n" % len(uvs))
        last = len(uvs) - 1
        out.extend("%s;%s;%s\n" % (num(u), num(-v), ";" if i == last else ",") for i, (u, v) in enumerate(uvs))
        out.append("}  //End of MeshTextureCoords\n")
    out.append("}\n}\n}\n")
    return "".join(out)


def face_slots(mesh):
    """Each face's material slot, as Blender shows it: an index past the last
    slot is the last; None where the mesh has no slots."""
    last = len(mesh.materials) - 1
    return [min(max(i, 0), last) if mesh.materials else None for i in mesh.face_materials]
