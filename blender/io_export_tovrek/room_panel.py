# The "Descent 3 Room" panel in the 3D viewport's sidebar: the level editor's
# Verify Room, run in Blender on the active mesh as the export writes it, with
# a button that selects each finding's faces or vertices in Edit Mode and one
# that triangulates the faces the editor would call non-planar or concave.

from contextlib import contextmanager

import bmesh
import bpy
from bpy.props import BoolProperty, FloatProperty, IntProperty

from . import export_x, room_check


class Report:
    """The last check's findings: (text, 'FACE' or 'VERT' or None, mesh indices)."""
    object_name = None
    lines = []
    selectable = False


# The export's Scale option and the panel's take the same values.
SCALE = dict(name="Scale", default=1.0, min=0.001, max=1000.0, soft_min=0.01, soft_max=100.0)


class TovrekRoomSettings(bpy.types.PropertyGroup):
    global_scale: FloatProperty(
        description="The export's Scale: the editor's tolerances are in room units, so check at the room's size",
        **SCALE,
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
        raise export_x.ExportError("the active object is not a mesh; a room is made from one mesh")
    was_editing = obj.mode == 'EDIT'
    if was_editing:
        bpy.ops.object.mode_set(mode='OBJECT')
    try:
        yield obj
    finally:
        if was_editing:
            bpy.ops.object.mode_set(mode='EDIT')


def room_of(context, obj, use_modifiers):
    """The XMesh and XRoom of `obj` as the export writes it by default."""
    settings = context.scene.tovrek_room
    mesh = export_x.gather(obj, context.evaluated_depsgraph_get(), use_modifiers, use_transform=True)
    return mesh, export_x.prepare(mesh, use_shared_vertices=True, axes='DESCENT3',
                                  global_scale=settings.global_scale)


def check_active(context):
    """Runs the room check on the active mesh and keeps its findings in Report."""
    with active_mesh(context) as obj:
        use_modifiers = context.scene.tovrek_room.use_modifiers
        mesh, room = room_of(context, obj, use_modifiers)
        found = room_check.verify_room(room.verts, room.faces)
        lines = []
        if export_x.points_out(room):
            lines.append(("Faces point out of the room: flip them", None, []))
        for key in room_check.CHECKS:
            if found[key]:
                # With shared vertices, the room's numbers are the mesh's own.
                kind = 'VERT' if key in room_check.VERTEX_CHECKS else 'FACE'
                lines.append((room_check.describe(key, found[key], most=3), kind, found[key]))
        Report.object_name = obj.name
        Report.lines = lines
        # Modifiers that add or remove elements leave nothing in the mesh to select.
        Report.selectable = (len(mesh.verts), len(mesh.faces)) == (len(obj.data.vertices), len(obj.data.polygons))
    return Report.lines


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

    def execute(self, context):
        try:
            lines = check_active(context)
        except export_x.ExportError as e:
            self.report({'ERROR'}, str(e))
            return {'CANCELLED'}
        for text, _, _ in lines:
            self.report({'WARNING'}, text)
        if not lines:
            self.report({'INFO'}, "Nothing the level editor's Verify Room would report")
        return {'FINISHED'}


class MESH_OT_tovrek_room_select(bpy.types.Operator):
    """Select this finding's faces or vertices in Edit Mode"""
    bl_idname = "mesh.tovrek_room_select"
    bl_label = "Select"
    bl_options = {'REGISTER', 'UNDO'}

    index: IntProperty()

    def execute(self, context):
        obj = context.active_object
        if obj is None or obj.name != Report.object_name or not 0 <= self.index < len(Report.lines):
            self.report({'ERROR'}, "Check the room again first")
            return {'CANCELLED'}
        if not Report.selectable:
            self.report({'ERROR'}, "The findings are on the mesh with its modifiers applied: "
                                   "apply them, or turn off Apply Modifiers in the panel, and check again")
            return {'CANCELLED'}
        _, kind, indices = Report.lines[self.index]
        if kind is None:
            return {'CANCELLED'}
        select_elements(context, kind, indices)
        return {'FINISHED'}


class MESH_OT_tovrek_room_triangulate(bpy.types.Operator):
    """Triangulate the non-planar and concave faces, as the level editor's own fix does"""
    bl_idname = "mesh.tovrek_room_triangulate"
    bl_label = "Triangulate Non-Flat"
    bl_options = {'REGISTER', 'UNDO'}

    @classmethod
    def poll(cls, context):
        return has_active_mesh(context)

    def execute(self, context):
        try:
            count = triangulate_non_flat(context)
            check_active(context)
        except export_x.ExportError as e:
            self.report({'ERROR'}, str(e))
            return {'CANCELLED'}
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
        obj = context.active_object
        if obj is not None and obj.name == Report.object_name:
            box = layout.box()
            if not Report.lines:
                box.label(text="Nothing to report", icon='CHECKMARK')
            for index, (text, kind, _) in enumerate(Report.lines):
                row = box.row()
                row.label(text=text, icon='ERROR')
                if kind is not None:
                    row.operator(MESH_OT_tovrek_room_select.bl_idname, text="", icon='RESTRICT_SELECT_OFF').index = index
        layout.operator(MESH_OT_tovrek_room_triangulate.bl_idname)


classes = (TovrekRoomSettings, MESH_OT_tovrek_room_check, MESH_OT_tovrek_room_select,
           MESH_OT_tovrek_room_triangulate, VIEW3D_PT_tovrek_room)


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.Scene.tovrek_room = bpy.props.PointerProperty(type=TovrekRoomSettings)


def unregister():
    del bpy.types.Scene.tovrek_room
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)
