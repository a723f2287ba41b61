# Takes one mesh from Blender, writes it as the .x text tovrek reads (the text
# itself is x_layout's, and what tovrek will make of it tovrek_model's), and
# runs tovrek on it.

import os
import subprocess
import sys

import bpy

from . import compat, gamedata, tovrek_model, tovrek_search, x_layout
from .errors import TovrekError


def matrix_rows(matrix):
    # .x frames take row vectors, with the translation in the last row.
    return tuple(tuple(matrix[c][r] for c in range(4)) for r in range(4))


def gather(obj, depsgraph, *, use_modifiers, use_transform):
    """The XMesh of a mesh object, with its modifiers applied or not."""
    if obj.type != 'MESH':
        raise TovrekError("'%s' is not a mesh object; a room is made from one mesh" % obj.name)
    source = obj.evaluated_get(depsgraph) if use_modifiers else obj
    me = source.to_mesh()
    try:
        if use_transform:
            me.transform(obj.matrix_world)
        corner_normals = compat.corner_normals(me, bpy.app.version)
        faces = [tuple(p.vertices) for p in me.polygons]
        # Corners in face order: each polygon's loops, in polygon order.
        loops = [i for p in me.polygons for i in range(p.loop_start, p.loop_start + p.loop_total)]
        uvs = None
        if me.uv_layers.active is not None:
            data = me.uv_layers.active.data
            uvs = [tuple(data[i].uv) for i in loops]
        materials = [None if mat is None else
                     x_layout.Material(mat.name, tuple(mat.diffuse_color)[:3], mat.specular_intensity,
                                       tuple(mat.specular_color))
                     for mat in me.materials]
        return x_layout.XMesh(name=obj.name,
                              matrix=x_layout.IDENTITY if use_transform else matrix_rows(obj.matrix_world),
                              verts=[tuple(v.co) for v in me.vertices],
                              normals=[tuple(v.normal) for v in me.vertices],
                              faces=faces,
                              corner_normals=[corner_normals[i] for i in loops],
                              uvs=uvs,
                              materials=materials,
                              face_materials=[p.material_index for p in me.polygons])
    finally:
        source.to_mesh_clear()


def pick_object(context, use_selection):
    """The one object to export, and a warning when it is one of several."""
    objects = context.selected_objects if use_selection else context.view_layer.objects
    meshes = [o for o in objects if o.type == 'MESH']
    if not meshes:
        if len(objects) == 1:
            return objects[0], None  # gather says why it is not a mesh
        raise TovrekError("no mesh object %s; a room is made from one mesh"
                          % ("is selected" if use_selection else "in the scene"))
    if len(meshes) == 1:
        return meshes[0], None
    active = context.view_layer.objects.active
    chosen = active if active in meshes else min(meshes, key=lambda o: o.name)
    return chosen, ("%d mesh objects; a room is one mesh, so only '%s' is exported" % (len(meshes), chosen.name))


def addon_version():
    """The add-on's version, which the tovrek it runs must answer."""
    return sys.modules[__package__].VERSION


def user_folder():
    """Where a copy of tovrek goes when it cannot run where it stands: the
    extension's own user folder, or else Blender's user configuration folder."""
    if compat.extension_user_folder(bpy.app.version, __package__):
        return bpy.utils.extension_path_user(__package__, create=True)
    return bpy.utils.user_resource('CONFIG', path=__package__.rsplit(".", 1)[-1], create=True)


# The tovrek last found for each path set in the preferences, for them to
# show: (the program or None, its warnings or why none was found).
in_use = {}


def find_tovrek(configured):
    """The tovrek to run, and a warning for each one passed over: the path set
    in the preferences, else the one beside the add-on's files, else one on
    PATH, each only when it answers the add-on's version."""
    try:
        program, warnings = tovrek_search.find_tovrek(bpy.path.abspath(configured) if configured else "",
                                                      os.path.dirname(os.path.abspath(__file__)), addon_version(),
                                                      user_folder())
    except TovrekError as e:
        in_use[configured] = (None, str(e))
        raise
    in_use[configured] = (program, warnings)
    return program, warnings


# How tovrek begins a warning line: the twin of Warn in room/room.cpp, which
# prints every warning of its run.
TOVREK_WARNING = "Warning: "


def run_tovrek(tovrek, x_path, textured):
    """Runs tovrek on `x_path`, naming the room file beside it; a textured room
    with its textures, welded to one vertex per position.

    Returns (room path, exit status, console lines).
    """
    room_path = os.path.splitext(x_path)[0] + ".orf"
    options = ["--textures", "--weld"] if textured else []
    # Both names given: tovrek then cuts nothing at a '.' in a folder's name.
    done = subprocess.run([tovrek] + options + [x_path, room_path], cwd=os.path.dirname(x_path) or None,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          **tovrek_search.run_options())
    lines = done.stdout.decode("utf-8", "replace").splitlines()
    return room_path, done.returncode, [line for line in lines if line.strip()]


def texture_warnings(mesh, game_folder):
    """With the game folder set, one warning for the texture names the game
    has no texture of; or why the names cannot be checked."""
    if not game_folder:
        return []
    try:
        game = gamedata.game(game_folder)
    except TovrekError as e:
        return ["cannot check the texture names against the game: %s" % e]
    unknown = game.unknown(tovrek_model.texture_use(mesh))
    return [gamedata.unknown_warning(unknown)] if unknown else []


def save(context, filepath, *, use_selection, use_shared_vertices, axes, use_flip_z, use_transform, global_scale,
         use_modifiers, use_textures, convert_to_room, tovrek_path, game_folder):
    """Writes `filepath` and, with `convert_to_room`, the room beside it.

    Returns a list of (level, message) reports; raises TovrekError on a refusal.
    """
    # tovrek runs in the file's folder, and is handed the file by a name that
    # holds wherever it runs; a script may give one relative to the .blend
    # file ("//") or to Blender's working folder.
    filepath = os.path.abspath(bpy.path.abspath(filepath))
    reports = []
    obj, several = pick_object(context, use_selection)
    if several:
        reports.append(('WARNING', several))
    mesh = gather(obj, context.evaluated_depsgraph_get(), use_modifiers=use_modifiers, use_transform=use_transform)
    room = x_layout.prepare(mesh, use_shared_vertices=use_shared_vertices, axes=axes, use_flip_z=use_flip_z,
                            global_scale=global_scale, use_textures=use_textures)
    refusal, warnings = tovrek_model.check(mesh, use_shared_vertices=use_shared_vertices, textured=room.textured)
    if refusal:
        raise TovrekError(refusal)
    # tovrek warns about the editor's limits and the textures itself; its
    # words then stand alone.
    if not convert_to_room:
        reports.extend(('WARNING', w) for w in warnings)
    findings = tovrek_model.room_findings(room)
    reports.extend(('WARNING', w) for w in tovrek_model.finding_warnings(
        findings, use_shared_vertices=use_shared_vertices or room.textured))
    if room.textured:
        reports.extend(('WARNING', w) for w in texture_warnings(mesh, game_folder))

    tovrek = None
    if convert_to_room:
        tovrek, passed = find_tovrek(tovrek_path)
        reports.extend(('WARNING', w) for w in passed)

    text = x_layout.x_text(mesh, room)
    try:
        with open(filepath, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    except OSError as e:
        raise TovrekError("cannot write %s: %s" % (filepath, e.strerror or e))
    reports.append(('INFO', "Wrote %s" % filepath))

    if convert_to_room:
        try:
            room_path, status, lines = run_tovrek(tovrek, filepath, room.textured)
        except OSError as e:
            raise TovrekError("cannot run tovrek (%s): %s" % (tovrek, e.strerror or e))
        if status != 0:
            raise TovrekError("tovrek did not convert it: " + " ".join(lines))
        # A report's level already says that it is a warning.
        for line in lines:
            if line.startswith(TOVREK_WARNING):
                reports.append(('WARNING', line[len(TOVREK_WARNING):]))
            else:
                reports.append(('INFO', "tovrek: " + line))
        reports.append(('INFO', "Wrote %s" % room_path))
    return reports
