# The level editor's Verify Room, on a room as tovrek will write it: the same
# checks, tolerances and face normals, so that a designer meets in Blender what
# the editor would report after import.
#
# Plain Python on (verts, faces): vertices as (x, y, z) in room units, faces as
# lists of vertex indices in written corner order. Nothing here imports Blender.
# What it finds comes back as Finding records, which both the export's
# warnings and the Descent 3 Room panel's rows are made from.

import math
from collections import namedtuple

# The editor's tolerances, in room units: they do not scale with the room.
BAD_NORMAL_LENGTH = 0.035  # longest corner cross product of a usable face
CONCAVE_TURN = 0.05        # sine of a corner's turn the wrong way
PLANE_DISTANCE = 0.1       # corner off the face's plane
POINT_DISTANCE = 0.1       # two points this close are one
T_JOINT_DISTANCE = 0.1     # a point this close to an edge lies on it

# One check of the editor's Verify Room: its key, whether it reports faces
# ('FACE') or vertices ('VERT'), and what one and several of its findings are.
Check = namedtuple("Check", "key kind one many")

CHECKS = (
    Check("bad_normals", 'FACE', "face with a bad normal", "faces with bad normals"),
    Check("concave_faces", 'FACE', "concave face", "concave faces"),
    Check("degenerate_faces", 'FACE', "degenerate face", "degenerate faces"),
    Check("duplicate_faces", 'FACE', "duplicate face", "duplicate faces"),
    Check("non_planar_faces", 'FACE', "non-planar face", "non-planar faces"),
    Check("duplicate_face_points", 'FACE', "face with a point twice in a row", "faces with a point twice in a row"),
    Check("t_joints", 'FACE', "face with a T-joint", "faces with T-joints"),
    Check("duplicate_points", 'VERT', "duplicate point", "duplicate points"),
    Check("unused_points", 'VERT', "unused point", "unused points"),
)

# One thing found in a room: the check's key, 'FACE' or 'VERT' for what its
# indices number (None where it names no elements), the indices, and how many
# the check counts, which is how many indices it found in the room checked.
Finding = namedtuple("Finding", "key kind indices count")

# Not one of Verify Room's checks, but what the player sees first.
POINT_OUT = "faces_point_out"
FACES_POINT_OUT = ("the room's faces point out of the space they enclose, and the level editor shows a room's faces "
                   "from inside: flip them (Edit Mode, Mesh, Normals, Flip)")
NOTHING_FOUND = "Nothing the level editor's Verify Room would report"


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def length(a):
    return math.sqrt(dot(a, a))


def edges_of(face):
    """The face's edges (a, b) in corner order, the last closing it."""
    return zip(face, face[1:] + face[:1])


def corners_of(face):
    """Each run of three corners (a, b, c), for the turn at b, from the first corner on."""
    return zip(face, face[1:] + face[:1], face[2:] + face[:2])


def face_normal(verts, face):
    """The editor's normal of a face, and the length it was found with.

    Of the cross products (v1 - v0) x (v2 - v1) of consecutive corner triples,
    the longest, normalised; (0, 0, 0) where every one is zero.
    """
    best, best_len = (0.0, 0.0, 0.0), 0.0
    for corner in corners_of(face):
        v0, v1, v2 = (verts[v] for v in corner)
        c = cross(sub(v1, v0), sub(v2, v1))
        c_len = length(c)
        if c_len > best_len:
            best, best_len = c, c_len
    if best_len == 0.0:
        return best, 0.0
    return (best[0] / best_len, best[1] / best_len, best[2] / best_len), best_len


def projection_axes(normal):
    """The two axes (i, j) the editor projects a face onto, by its normal."""
    ax, ay, az = abs(normal[0]), abs(normal[1]), abs(normal[2])
    largest = 0 if ax > ay else 1
    if not abs(normal[largest]) > az:
        largest = 2
    positive = normal[largest] > 0
    if largest == 0:
        return (2, 1) if positive else (1, 2)
    if largest == 1:
        return (0, 2) if positive else (2, 0)
    return (1, 0) if positive else (0, 1)


def is_concave(verts, face, normal):
    i, j = projection_axes(normal)
    for corner in corners_of(face):
        a, b, c = (verts[v] for v in corner)
        e0 = (b[i] - a[i], b[j] - a[j])
        e1 = (c[i] - b[i], c[j] - b[j])
        lengths = math.hypot(*e0) * math.hypot(*e1)
        if lengths == 0.0:
            continue  # an edge seen end on turns neither way
        if (-e0[1] * e1[0] + e0[0] * e1[1]) / lengths > CONCAVE_TURN:
            return True
    return False


def is_degenerate(face):
    return any(a == c for a, _, c in corners_of(face))


def has_duplicate_point(face):
    return any(a == b for a, b in edges_of(face))


def is_non_planar(verts, face, normal):
    if len(face) < 4:
        return False
    heights = [dot(verts[v], normal) for v in face]
    middle = sum(heights) / len(heights)
    return any(abs(h - middle) > PLANE_DISTANCE for h in heights)


def same_face(earlier, face):
    """True when `face` runs as `earlier` does, from where `earlier` has face's
    first index; for two faces on the same corners."""
    start = earlier.index(face[0])
    return all(face[k] == earlier[(start + k) % len(face)] for k in range(len(face)))


def duplicate_faces(faces):
    # Only faces of the same corners can match, so compare within those groups.
    groups = {}
    found = []
    for index, face in enumerate(faces):
        group = groups.setdefault((len(face), frozenset(face)), [])
        if any(same_face(faces[e], face) for e in group):
            found.append(index)
        group.append(index)
    return found


def duplicate_points(verts):
    """Each vertex that lies closer than POINT_DISTANCE to an earlier one."""
    # Points closer than the distance lie in the same or a neighbouring cell.
    cells = {}
    found = []
    for index, v in enumerate(verts):
        cell = tuple(math.floor(c / POINT_DISTANCE) for c in v)
        if any(length(sub(v, verts[other])) < POINT_DISTANCE
               for dx in (-1, 0, 1) for dy in (-1, 0, 1) for dz in (-1, 0, 1)
               for other in cells.get((cell[0] + dx, cell[1] + dy, cell[2] + dz), ())):
            found.append(index)
        cells.setdefault(cell, []).append(index)
    return found


def has_t_joint(verts, index, face, normal, edges, ends):
    """True when an edge a -> b of the face, open on its other side, has another
    face's corner c (of an edge c -> a) lying on it between a and b."""
    i, j = projection_axes(normal)
    plane = dot(verts[face[0]], normal)
    for a, b in edges_of(face):
        if (b, a) in edges:
            continue
        pa, pb = verts[a], verts[b]
        ab = length(sub(pb, pa))
        edge = (pb[i] - pa[i], pb[j] - pa[j])
        edge_len = math.hypot(*edge)
        if edge_len == 0.0:
            continue  # an edge seen end on has no line to lie on
        for other, c in ends.get(a, ()):
            if other == index:
                continue
            pc = verts[c]
            if abs(dot(pc, normal) - plane) > T_JOINT_DISTANCE:
                continue
            to_c = (pc[i] - pa[i], pc[j] - pa[j])
            if abs(edge[0] * to_c[1] - edge[1] * to_c[0]) / edge_len > T_JOINT_DISTANCE:
                continue
            if length(sub(pc, pa)) < ab and length(sub(pc, pb)) < ab:
                return True
    return False


def verify_room(verts, faces):
    """What the level editor's Verify Room reports on this room.

    A dict of sorted index lists: face indices for bad_normals, concave_faces,
    degenerate_faces, duplicate_faces, non_planar_faces, duplicate_face_points
    and t_joints; vertex indices for duplicate_points and unused_points.
    """
    faces = [list(f) for f in faces]
    result = {check.key: [] for check in CHECKS}
    edges = set()
    ends = {}
    for index, face in enumerate(faces):
        for a, b in edges_of(face):
            edges.add((a, b))
            ends.setdefault(b, []).append((index, a))

    for index, face in enumerate(faces):
        normal, size = face_normal(verts, face)
        if size < BAD_NORMAL_LENGTH:
            result["bad_normals"].append(index)
        if is_concave(verts, face, normal):
            result["concave_faces"].append(index)
        if is_degenerate(face):
            result["degenerate_faces"].append(index)
        if is_non_planar(verts, face, normal):
            result["non_planar_faces"].append(index)
        if has_duplicate_point(face):
            result["duplicate_face_points"].append(index)
        if has_t_joint(verts, index, face, normal, edges, ends):
            result["t_joints"].append(index)
    result["duplicate_faces"] = duplicate_faces(faces)
    result["duplicate_points"] = duplicate_points(verts)
    used = set(v for face in faces for v in face)
    result["unused_points"] = [v for v in range(len(verts)) if v not in used]
    return result


def signed_volume(verts, faces):
    """The volume the faces enclose, positive when their normals, by the
    editor's rule, point out of it."""
    total = 0.0
    for face in faces:
        origin = verts[face[0]]
        for k in range(1, len(face) - 1):
            total += dot(origin, cross(verts[face[k]], verts[face[k + 1]]))
    return total / 6.0


def is_closed(faces):
    """Every edge used by exactly two faces."""
    uses = {}
    for face in faces:
        for a, b in edges_of(face):
            key = (a, b) if a < b else (b, a)
            uses[key] = uses.get(key, 0) + 1
    return bool(uses) and all(count == 2 for count in uses.values())


def faces_point_out(verts, faces, topology=None):
    """True for a closed room whose faces point out of the volume they enclose.

    `topology`, where given, is the faces by shared vertex, for telling whether
    the room is closed when the written faces share no vertices.
    """
    if not is_closed(faces if topology is None else topology):
        return False
    return signed_volume(verts, faces) > 0.0


def findings(verts, faces, topology=None):
    """What the level editor will show wrongly or report on this room, as
    Finding records: first faces that point out, then what each of Verify
    Room's checks finds, in the order of CHECKS.

    `topology` is as for faces_point_out.
    """
    found = [Finding(POINT_OUT, None, [], 0)] if faces_point_out(verts, faces, topology) else []
    result = verify_room(verts, faces)
    found.extend(Finding(check.key, check.kind, result[check.key], len(result[check.key]))
                 for check in CHECKS if result[check.key])
    return found


def describe(finding, most=5):
    """One line for a finding: its count, what it is, and its first few numbers."""
    if finding.key == POINT_OUT:
        return FACES_POINT_OUT
    check = next(check for check in CHECKS if check.key == finding.key)
    indices = finding.indices
    single = len(indices) == 1
    kind = ("vertex" if single else "vertices") if check.kind == 'VERT' else ("face" if single else "faces")
    shown = ", ".join(str(i) for i in indices[:most]) + (", ..." if len(indices) > most else "")
    return "%d %s (%s %s)" % (finding.count, check.one if finding.count == 1 else check.many, kind, shown)
