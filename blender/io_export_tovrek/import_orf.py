# Brings room files back into Blender: each room file read as the level
# editor reads it (roomfile), made into a mesh object with bulk calls, in
# Blender's axes and scale, textured with its texture names' materials.

import os

import bpy

from . import game_textures, gamedata, roomfile
from .errors import TovrekError

# What the room holds beyond the mesh, kept on it as attributes.
LIGHT_ATTRIBUTE = "tovrek_light_multiple"
ALPHA_ATTRIBUTE = "tovrek_alpha"


def turned(seq):
    """A face's corners seen from its other side: the first kept, the rest
    reversed. The export turns each face so; turned again, it is as it was."""
    return seq[:1] + seq[:0:-1]


def mesh_of(room, name, *, axes, global_scale):
    """A new mesh of `room`, and the indices of the faces it leaves out.

    The Descent 3 axes undo the export's: the editor's (x, y, z) is Blender's
    (-x, -z, y), each face's corners are turned back, and the Scale divides.
    """
    kept, left_out = roomfile.blender_faces(room)
    faces = [room.faces[i] for i in kept]
    s = 1.0 / global_scale
    if axes == 'DESCENT3':
        coords = [c for x, y, z in room.verts for c in (-x * s, -z * s, y * s)]
    else:
        coords = [c * s for v in room.verts for c in v]
    corners = [v for f in faces for v in turned(f.verts)]
    starts, start = [], 0
    for f in faces:
        starts.append(start)
        start += len(f.verts)

    me = bpy.data.meshes.new(name)
    me.vertices.add(len(room.verts))
    me.vertices.foreach_set("co", coords)
    me.loops.add(len(corners))
    me.polygons.add(len(faces))
    if not bpy.types.MeshPolygon.bl_rna.properties["loop_total"].is_readonly:
        me.polygons.foreach_set("loop_total", [len(f.verts) for f in faces])
    me.polygons.foreach_set("loop_start", starts)
    me.polygons.foreach_set("vertices", corners)
    me.update(calc_edges=True)

    # The export writes each UV (u, v) as (u, -v).
    uvs = me.uv_layers.new(name="UVMap")
    uvs.data.foreach_set("uv", [c for f in faces for u, v in turned(f.uvs) for c in (u, -v)])
    me.attributes.new(LIGHT_ATTRIBUTE, 'INT', 'FACE').data.foreach_set("value", [f.light for f in faces])
    me.attributes.new(ALPHA_ATTRIBUTE, 'FLOAT', 'CORNER').data.foreach_set(
        "value", [a for f in faces for a in turned(f.alphas)])
    if room.textures is not None:
        index = {name: k for k, name in reversed(list(enumerate(room.textures)))}
        me.polygons.foreach_set("material_index", [index[f.texture] for f in faces])
    return me, left_out


def materials_for(room, game_folder):
    """One material for each texture name of `room` (None for the empty
    name), named exactly as the name; with the game folder, those of the
    game's textures show their bitmaps. Returns them and what went wrong."""
    if room.textures is None:
        return [], []
    game, problems = None, []
    if game_folder:
        try:
            game = gamedata.game(game_folder)
        except TovrekError as e:
            problems.append("the textures cannot show the game's bitmaps: %s" % e)
    materials = []
    for name in room.textures:
        if not name:
            materials.append(None)
            continue
        material = bpy.data.materials.get(name) or bpy.data.materials.new(name)
        texture = game.find(name) if game else None
        if texture is not None:
            try:
                game_textures.show_game_texture(material, game, texture)
            except TovrekError as e:
                problems.append(str(e))
        materials.append(material)
    return materials, problems


def read_rooms(paths):
    """Each room file of `paths` read; raises TovrekError at the first that
    cannot be, before anything is made."""
    rooms = []
    for path in paths:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            raise TovrekError("cannot read %s: %s" % (path, e.strerror or e))
        rooms.append(roomfile.read_room(data, os.path.basename(path)))
    return rooms


def load(context, paths, *, axes, global_scale, game_folder):
    """Imports each room file of `paths` as an object named after its file,
    left selected, the last active. Returns (level, message) reports; raises
    TovrekError, with nothing made, where a file cannot be read."""
    rooms = read_rooms(paths)
    reports, made = [], []
    for path, room in zip(paths, rooms):
        name = os.path.splitext(os.path.basename(path))[0]
        me, left_out = mesh_of(room, name, axes=axes, global_scale=global_scale)
        materials, problems = materials_for(room, game_folder)
        for material in materials:
            me.materials.append(material)
        obj = bpy.data.objects.new(name, me)
        context.collection.objects.link(obj)
        made.append(obj)
        if left_out:
            shown = ", ".join(str(i) for i in left_out[:5]) + (", ..." if len(left_out) > 5 else "")
            reports.append(('WARNING', "%s: left out %d face%s that Blender cannot hold, with fewer than 3 corners "
                                       "or a vertex twice (face%s %s)"
                            % (os.path.basename(path), len(left_out), "" if len(left_out) == 1 else "s",
                               "" if len(left_out) == 1 else "s", shown)))
        reports.extend(('WARNING', problem) for problem in problems)
        reports.append(('INFO', "Imported %s: %d vert%s, %d face%s"
                        % (os.path.basename(path), len(me.vertices), "ex" if len(me.vertices) == 1 else "ices",
                           len(me.polygons), "" if len(me.polygons) == 1 else "s")))
    context.view_layer.update()  # the view layer lists the new objects only now
    for obj in context.view_layer.objects:
        obj.select_set(obj in made)
    if made:
        context.view_layer.objects.active = made[-1]
    return reports
