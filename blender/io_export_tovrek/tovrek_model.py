# What tovrek makes of the .x text the export writes: the texture names it
# reads, what it refuses and warns of, and the room it welds, which the level
# editor then holds. Each function names its twin in tovrek's C++, which this
# models for the export's warnings and the Descent 3 Room panel. Plain Python.

from collections import namedtuple

from . import room_check
from .limits import (EDITOR_MAX_CORNERS, EDITOR_MAX_FACES, EDITOR_MAX_TEXTURES, EDITOR_MAX_VERTS, IMAGE_EXTENSIONS,
                     LONG_TEXTURE_NAME, MAX_ROOM_CORNERS, MAX_ROOM_INDEX, MAX_TEXTURE_NAME, NO_TEXTURE_COORDS,
                     TOO_MANY_CORNERS, TOO_MANY_FACES, TOO_MANY_VERTS)
from .x_layout import face_slots, num, without_duplicate_suffix

def texture_name(name):
    """The texture name tovrek reads from a material's name given as its
    TextureFilename: after its last '/' or '\\', without the extension of an
    image file. Twin: textureName in xmesh/textures.cpp."""
    name = name.replace("\\", "/").rsplit("/", 1)[-1]
    for image in IMAGE_EXTENSIONS:
        if name.lower().endswith(image):
            return name[:-len(image)]
    return name


# What tovrek reads as the end of a folder's name in a texture's file name.
FOLDER_MARKS = "/\\"


def refused_character(name):
    """What the export refuses in a material's name: a '"', which the .x
    text cannot hold, else a '/' or '\\', which tovrek reads as the end of a
    folder's name; None where it refuses nothing."""
    return next((c for c in '"' + FOLDER_MARKS if c in name), None)


def material_texture(name):
    """The texture that a material of the name `name` stands for: as tovrek
    reads it from the TextureFilename the export writes, which is the name
    without Blender's duplicate suffix. A name with a '/' or '\\', which the
    export refuses, stands whole."""
    name = without_duplicate_suffix(name)
    return name if any(c in name for c in FOLDER_MARKS) else texture_name(name)


def face_textures(mesh):
    """Each face's texture name, as tovrek reads it: its material's, or ''
    for a face in an empty slot or of a mesh without materials. Twin:
    listTextures in xmesh/textures.cpp."""
    slots = [material_texture(m.name) if m is not None else "" for m in mesh.materials]
    return ["" if slot is None else slots[slot] for slot in face_slots(mesh)]


# A texture of the room: its name, and the faces that show it.
TextureUse = namedtuple("TextureUse", "name faces")


def texture_use(mesh):
    """The textures the room will use, in order of first use, as TextureUse
    records. Twin: listTextures in xmesh/textures.cpp, which lists them so in
    the room file."""
    use = {}
    for face, name in enumerate(face_textures(mesh)):
        use.setdefault(name, []).append(face)
    return [TextureUse(name, faces) for name, faces in use.items()]


def check(mesh, *, use_shared_vertices, textured):
    """What stops `mesh`, an XMesh, from becoming a room, and what the level
    editor will not take.

    A textured mesh is written for tovrek --weld: its room has one vertex for
    each of the mesh's, however many the text writes. Returns (refusal or
    None, warnings). Twins: the refusals of readFaces (xmesh/xmesh.cpp),
    listTextures (xmesh/textures.cpp) and Weld (room/weld.cpp), and the
    warnings of WarnRoomLimits and WarnTextures (room/room.cpp).
    """
    name = mesh.name
    if not mesh.faces:
        return ("'%s' has no faces; the level editor cannot load a room without faces" % name, [])
    most = max(len(f) for f in mesh.faces)
    if most > MAX_ROOM_CORNERS:
        return ("'%s' has a face of %d corners; a room file face holds at most %d" % (name, most, MAX_ROOM_CORNERS),
                [])
    shared = use_shared_vertices or textured
    count = len(mesh.verts) if shared else sum(len(f) for f in mesh.faces)
    if count > MAX_ROOM_INDEX + 1:
        why = "" if shared else " (one per face corner: turn on Shared Vertices)"
        return ("'%s' has %d vertices to write%s; a room file takes at most %d"
                % (name, count, why, MAX_ROOM_INDEX + 1), [])
    warnings = []
    if count > EDITOR_MAX_VERTS:
        warnings.append(TOO_MANY_VERTS % (count, EDITOR_MAX_VERTS))
    if len(mesh.faces) > EDITOR_MAX_FACES:
        warnings.append(TOO_MANY_FACES % (len(mesh.faces), EDITOR_MAX_FACES))
    if most > EDITOR_MAX_CORNERS:
        warnings.append(TOO_MANY_CORNERS % (most, EDITOR_MAX_CORNERS))
    if textured:
        for material in (m for m in mesh.materials if m is not None):
            refused = refused_character(material.name)
            if refused == '"':
                return ("the material '%s' has a '\"' in its name, which the .x text cannot hold" % material.name, [])
            if refused:
                return ("the material '%s' has a '%s' in its name, so tovrek would give its faces the texture '%s': "
                        "name it as the texture it shows"
                        % (material.name, refused, texture_name(without_duplicate_suffix(material.name))), [])
        used = texture_use(mesh)
        if len(used) > EDITOR_MAX_TEXTURES:
            return ("'%s' uses %d textures; the level editor reads at most %d" % (name, len(used), EDITOR_MAX_TEXTURES),
                    [])
        for use in used:
            name_bytes = use.name.encode("utf-8")
            if len(name_bytes) > MAX_TEXTURE_NAME:
                kept = name_bytes[:MAX_TEXTURE_NAME].decode("utf-8", "replace")
                warnings.append(LONG_TEXTURE_NAME % (use.name, MAX_TEXTURE_NAME, kept))
        if mesh.uvs is None:
            warnings.append(NO_TEXTURE_COORDS)
    return (None, warnings)


def welded(room):
    """The vertices and faces of `room`, an XRoom, as tovrek --weld leaves
    them: one vertex for each position the text states, the first of them in
    its order, and none that no face uses; and the room vertex of each vertex
    the text writes (None for one that goes). Twin: Weld in room/weld.cpp."""
    keys = [tuple(num(c) for c in v) for v in room.verts]
    used = {keys[v] for f in room.faces for v in f}
    place, verts = {}, []
    for v, key in enumerate(keys):
        if key in used and key not in place:
            place[key] = len(verts)
            verts.append(room.verts[v])
    room_vertex = [place.get(key) for key in keys]
    return verts, [[room_vertex[v] for v in f] for f in room.faces], room_vertex


def room_findings(room):
    """The room check's findings on `room`, an XRoom, as the level editor will
    hold it, as room_check.Finding records. Each counts what the editor
    reports, and its indices are the mesh's own: the faces keep the mesh's
    order, and a room vertex stands for the mesh vertices that became it.
    No twin in tovrek: the level editor's Verify Room on the room it writes."""
    # Closed or not is a matter of the mesh's own vertices, also when each
    # corner is written as a vertex of its own.
    topology = [[room.source[v] for v in f] for f in room.faces]
    if room.textured:
        verts, faces, room_vertex = welded(room)
    else:
        verts, faces, room_vertex = room.verts, room.faces, range(len(room.verts))
    mesh_vertices = {}
    for written, vertex in enumerate(room_vertex):
        if vertex is not None:
            mesh_vertices.setdefault(vertex, set()).add(room.source[written])
    return [f._replace(indices=sorted({m for v in f.indices for m in mesh_vertices[v]})) if f.kind == 'VERT' else f
            for f in room_check.findings(verts, faces, topology)]


def finding_warnings(findings, *, use_shared_vertices):
    """The export's warning for each finding. No twin: tovrek runs no check."""
    warnings = []
    for finding in findings:
        text = room_check.describe(finding)
        if finding.kind is not None:
            text = "the level editor's Verify Room will report " + text
        if finding.key == "duplicate_points" and not use_shared_vertices:
            text += "; turn on Shared Vertices"
        warnings.append(text)
    return warnings
