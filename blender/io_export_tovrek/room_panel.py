# The "Descent 3 Room" panel in the 3D viewport's sidebar: the level editor's
# Verify Room, run in Blender on the active mesh as the export writes it, with
# a button that selects each finding's faces or vertices in Edit Mode and one
# that triangulates the faces the editor would call non-planar or concave.

from contextlib import contextmanager

import bmesh
import bpy
from bpy.props import BoolProperty, FloatProperty, IntProperty

from . import export_x, game_textures, gamedata, report, room_check, tovrek_model, x_layout
from .errors import TovrekError, reports_errors

# The export whose room the panel checks, with the options it was last run with.
EXPORT = "export_scene.tovrek_x"


class TovrekRoomSettings(bpy.types.PropertyGroup):
    global_scale: FloatProperty(
        description="The export's Scale: the editor's tolerances are in room units, so check at the room's size",
        **x_layout.SCALE,
    )
    use_modifiers: BoolProperty(
        name="Apply Modifiers",
        description="Check the mesh with its modifiers applied, as the export writes it",
        default=True,
    )


def has_active_mesh(context):
    return context.active_object is not None and context.active_object.type == 'MESH'


@contextmanager
def active_mesh(context):
    """The active mesh object, out of Edit Mode so that its data holds the edits
    while the caller works, and back in the mode it was in afterwards."""
    obj = context.active_object
    if not has_active_mesh(context):
        raise TovrekError("the active object is not a mesh; a room is made from one mesh")
    was_editing = obj.mode == 'EDIT'
    if was_editing:
        bpy.ops.object.mode_set(mode='OBJECT')
    try:
        yield obj
    finally:
        if was_editing:
            bpy.ops.object.mode_set(mode='EDIT')


def room_of(context, obj, use_modifiers):
    """The XMesh and XRoom of `obj` as the export writes it: with the export's
    options as it last ran (as its dialog shows them next), at the panel's
    scale, and with the panel's choice of modifiers."""
    export = context.window_manager.operator_properties_last(EXPORT)
    mesh = export_x.gather(obj, context.evaluated_depsgraph_get(), use_modifiers=use_modifiers,
                           use_transform=export.use_transform)
    return mesh, x_layout.prepare(mesh, use_shared_vertices=export.use_shared_vertices, axes=export.axes,
                                  use_flip_z=export.use_flip_z, global_scale=context.scene.tovrek_room.global_scale,
                                  use_textures=export.use_textures)


def row_text(finding):
    """A finding as the panel and the Check operator word it."""
    return room_check.describe(finding, most=3)


def texture_mark(use):
    """What the panel says of a texture the room uses, a
    tovrek_model.TextureUse, besides its name: that the export refuses the
    name, or that the game has no texture of it; None where all is well."""
    if tovrek_model.refused_character(use.name):
        return "the export refuses this name"
    if use.name in report.unknown:
        return "not in the game"
    return None


def texture_text(use):
    """A texture the room uses, a tovrek_model.TextureUse, as the panel lists it."""
    text = "%s: %d face%s" % (use.name or "(no texture)", len(use.faces), "" if len(use.faces) == 1 else "s")
    mark = texture_mark(use)
    return "%s (%s)" % (text, mark) if mark else text


def lacking(context, used):
    """The names of `used` that the game has no texture of, where the game
    folder is set and can be read."""
    try:
        game = gamedata.game(game_textures.preferences(context).game_folder)
    except TovrekError:
        return []
    return [use.name for use in game.unknown(used)]


def check_active(context):
    """Runs the room check on the active mesh and keeps its findings and textures in the report."""
    with active_mesh(context) as obj:
        mesh, room = room_of(context, obj, context.scene.tovrek_room.use_modifiers)
        found = tovrek_model.room_findings(room)
        # Modifiers that add or remove elements leave nothing in the mesh to select.
        selectable = (len(mesh.verts), len(mesh.faces)) == (len(obj.data.vertices), len(obj.data.polygons))
        used = tovrek_model.texture_use(mesh)
        report.keep(obj.name, found, used, selectable, lacking(context, used))
    return found


def select_elements(context, kind, indices):
    """Selects exactly these faces or vertices of the active mesh, in Edit Mode."""
    obj = context.active_object
    if obj.mode != 'EDIT':
        bpy.ops.object.mode_set(mode='EDIT')
    context.tool_settings.mesh_select_mode = (kind == 'VERT', False, kind == 'FACE')
    bm = bmesh.from_edit_mesh(obj.data)
    bm.select_mode = {kind}
    for seq in (bm.verts, bm.edges, bm.faces):
        for element in seq:
            element.select_set(False)
    elements = bm.verts if kind == 'VERT' else bm.faces
    elements.ensure_lookup_table()
    for i in indices:
        elements[i].select_set(True)
    bm.select_flush_mode()
    bmesh.update_edit_mesh(obj.data)


def triangulate_non_flat(context):
    """Triangulates the faces the editor would call non-planar or concave; returns how many."""
    with active_mesh(context) as obj:
        # The mesh's own faces: those are what can be changed.
        _, room = room_of(context, obj, use_modifiers=False)
        found = room_check.verify_room(room.verts, room.faces)
        faces = sorted(set(found["non_planar_faces"]) | set(found["concave_faces"]))
        if faces:
            bm = bmesh.new()
            bm.from_mesh(obj.data)
            bm.faces.ensure_lookup_table()
            bmesh.ops.triangulate(bm, faces=[bm.faces[i] for i in faces])
            bm.to_mesh(obj.data)
            bm.free()
            obj.data.update()
    return len(faces)


class MESH_OT_tovrek_room_check(bpy.types.Operator):
    """Check the active mesh as the level editor's Verify Room would, as the export writes it"""
    bl_idname = "mesh.tovrek_room_check"
    bl_label = "Check"
    bl_options = {'REGISTER'}

    @classmethod
    def poll(cls, context):
        return has_active_mesh(context)

    @reports_errors
    def execute(self, context):
        found = check_active(context)
        for finding in found:
            self.report({'WARNING'}, row_text(finding))
        if not found:
            self.report({'INFO'}, room_check.NOTHING_FOUND)
        return {'FINISHED'}


class MESH_OT_tovrek_room_select(bpy.types.Operator):
    """Select this finding's faces or vertices, or this texture's faces, in Edit Mode"""
    bl_idname = "mesh.tovrek_room_select"
    bl_label = "Select"
    bl_options = {'REGISTER', 'UNDO'}

    index: IntProperty()
    texture: BoolProperty(description="Select the faces of the texture of this index, not a finding's")

    def execute(self, context):
        found = report.findings_on(context.active_object)
        rows = report.textures if self.texture else found
        if found is None or not 0 <= self.index < len(rows):
            self.report({'ERROR'}, "Check the room again first")
            return {'CANCELLED'}
        if not report.selectable:
            self.report({'ERROR'}, "The check was of the mesh with its modifiers applied: "
                                   "apply them, or turn off Apply Modifiers in the panel, and check again")
            return {'CANCELLED'}
        if self.texture:
            select_elements(context, 'FACE', rows[self.index].faces)
            return {'FINISHED'}
        finding = rows[self.index]
        if finding.kind is None:
            return {'CANCELLED'}
        select_elements(context, finding.kind, finding.indices)
        return {'FINISHED'}


class MESH_OT_tovrek_room_triangulate(bpy.types.Operator):
    """Triangulate the non-planar and concave faces, as the level editor's own fix does"""
    bl_idname = "mesh.tovrek_room_triangulate"
    bl_label = "Triangulate Non-Flat"
    bl_options = {'REGISTER', 'UNDO'}

    @classmethod
    def poll(cls, context):
        return has_active_mesh(context)

    @reports_errors
    def execute(self, context):
        count = triangulate_non_flat(context)
        check_active(context)
        self.report({'INFO'}, "Triangulated %d face%s" % (count, "" if count == 1 else "s"))
        return {'FINISHED'}


class VIEW3D_PT_tovrek_room(bpy.types.Panel):
    bl_label = "Descent 3 Room"
    bl_space_type = 'VIEW_3D'
    bl_region_type = 'UI'
    bl_category = "Descent 3"

    def draw(self, context):
        layout = self.layout
        settings = context.scene.tovrek_room
        layout.prop(settings, "global_scale")
        layout.prop(settings, "use_modifiers")
        layout.operator(MESH_OT_tovrek_room_check.bl_idname)
        found = report.findings_on(context.active_object)
        if found is not None:
            box = layout.box()
            if not found:
                box.label(text=room_check.NOTHING_FOUND, icon='CHECKMARK')
            for index, finding in enumerate(found):
                row = box.row()
                row.label(text=row_text(finding), icon='ERROR')
                if finding.kind is not None:
                    row.operator(MESH_OT_tovrek_room_select.bl_idname, text="", icon='RESTRICT_SELECT_OFF').index = index
            box = layout.box()
            box.label(text="Textures", icon='TEXTURE')
            for index, use in enumerate(report.textures):
                row = box.row()
                row.label(text=texture_text(use), icon='ERROR' if texture_mark(use) else 'NONE')
                button = row.operator(MESH_OT_tovrek_room_select.bl_idname, text="", icon='RESTRICT_SELECT_OFF')
                button.index, button.texture = index, True
        layout.operator(MESH_OT_tovrek_room_triangulate.bl_idname)
