# The add-on: the export operator and its preferences here; the mesh taken
# from Blender and tovrek run in export_x; the Descent 3 Room panel in
# room_panel. What needs no Blender is in plain modules: the .x text
# (x_layout), what tovrek makes of it (tovrek_model), the limits, the room
# check, the panel's report, the one error (errors) and what differs between
# Blender releases (compat).

bl_info = {
    "name": "DirectX for tovrek",
    "author": "tovrek",
    "version": (0, 9, 0),
    "blender": (3, 0, 0),
    "location": "File > Export > DirectX for tovrek (.x); File > Import > Descent 3 Room (.orf)",
    "description": "Export one mesh as DirectX text for tovrek, and convert it to a Descent 3 room; import rooms",
    "category": "Import-Export",
}

# The add-on's version, which the tovrek it runs must answer. Blender reads
# bl_info itself, and takes it away from an extension's module once read.
VERSION = ".".join(str(n) for n in bl_info["version"])

if "bpy" in locals():
    import importlib
    for module in (errors, compat, limits, room_check, x_layout, tovrek_model, report, hog, gametable,  # noqa: F821
                   ogf, gamedata, roomfile, export_x, room_panel, game_textures, import_orf):  # noqa: F821
        importlib.reload(module)

import os

import bpy
from bpy.props import BoolProperty, CollectionProperty, EnumProperty, FloatProperty, PointerProperty, StringProperty
from bpy_extras.io_utils import ExportHelper, ImportHelper

from . import (compat, errors, export_x, game_textures, gamedata, gametable, hog, import_orf, limits,  # noqa: F401
               ogf, report, room_check, room_panel, roomfile, tovrek_model, x_layout)
from .errors import reports_errors


class TovrekPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    tovrek_path: StringProperty(
        name="tovrek",
        description="The tovrek program. Empty: the one beside this add-on's files, or else tovrek on PATH",
        subtype='FILE_PATH',
        default="",
    )
    game_folder: StringProperty(
        name="Descent 3 folder",
        description="The folder the game runs from: its textures are read from its archives, never written",
        subtype='DIR_PATH',
        default="",
        update=game_textures.refresh,
    )

    def draw(self, context):
        self.layout.prop(self, "tovrek_path")
        if self.tovrek_path not in export_x.in_use:
            try:
                export_x.find_tovrek(self.tovrek_path)
            except errors.TovrekError:
                pass
        program, said = export_x.in_use[self.tovrek_path]
        if program:
            self.layout.label(text="Runs tovrek %s: %s" % (VERSION, program), icon='CHECKMARK')
            for warning in said:
                self.layout.label(text=warning, icon='INFO')
        else:
            self.layout.label(text=said, icon='ERROR')
        self.layout.prop(self, "game_folder")
        said = game_textures.state["said"]
        if self.game_folder and said:
            self.layout.label(text=said, icon='ERROR' if not context.window_manager.tovrek_game_textures else 'NONE')


def axes_property(description):
    """The Axes option of the export and the import: those a room file is written in."""
    return EnumProperty(
        name="Axes",
        description=description,
        items=(('DESCENT3', "Descent 3",
                "The level editor's axes, y up: the room arrives upright and each face keeps its side"),
               ('BLENDER', "Blender", "Blender's own axes, z up, as Blender 2.4x wrote them")),
        default='DESCENT3',
    )


class ExportTovrekX(bpy.types.Operator, ExportHelper):
    """Export one mesh as DirectX text in the layout tovrek reads"""
    bl_idname = "export_scene.tovrek_x"
    bl_label = "Export DirectX for tovrek"
    bl_options = {'PRESET'}

    filename_ext = ".x"
    filter_glob: StringProperty(default="*.x", options={'HIDDEN'})

    use_selection: BoolProperty(
        name="Selection Only",
        description="Export the selected mesh (the active one when several are selected); "
                    "otherwise the scene's mesh",
        default=True,
    )
    use_shared_vertices: BoolProperty(
        name="Shared Vertices",
        description="Write each vertex once, so that no extra vertices reach the level editor; "
                    "off writes one vertex per face corner, as Blender 2.4x did",
        default=True,
    )
    axes: axes_property("The axes the room is written in")
    use_flip_z: BoolProperty(
        name="Flip Z",
        description="With Blender's axes: mirror z in the root frame and turn each face around to match, "
                    "as Blender 2.4x did",
        default=True,
    )
    use_transform: BoolProperty(
        name="Apply Transform",
        description="Write world coordinates, so that a room rotated or scaled in Object Mode arrives as it looks; "
                    "off writes the object's own coordinates, as Blender 2.4x did",
        default=True,
    )
    global_scale: FloatProperty(
        description="Multiply every coordinate by this, after the transform: one Blender unit is one editor unit",
        **x_layout.SCALE,
    )
    use_modifiers: BoolProperty(
        name="Apply Modifiers",
        description="Write the mesh with its modifiers applied",
        default=True,
    )
    use_textures: BoolProperty(
        name="Textures",
        description="With the Descent 3 axes: each material's name is the texture the editor shows on its faces, "
                    "and each corner keeps its UV (from the active UV map)",
        default=True,
    )
    convert_to_room: BoolProperty(
        name="Convert to Room",
        description="Run tovrek on the exported file and write the room file (.orf) beside it",
        default=False,
    )

    def draw(self, context):
        layout = self.layout
        for name in ("use_selection", "use_shared_vertices", "axes"):
            layout.prop(self, name)
        row = layout.row()
        row.active = self.axes == 'BLENDER'
        row.prop(self, "use_flip_z")
        for name in ("use_transform", "global_scale", "use_modifiers"):
            layout.prop(self, name)
        row = layout.row()
        row.active = self.axes == 'DESCENT3'
        row.prop(self, "use_textures")
        layout.prop(self, "convert_to_room")

    @reports_errors
    def execute(self, context):
        prefs = game_textures.preferences(context)
        options = self.as_keywords(ignore=("filepath", "filter_glob", "check_existing"))
        reports = export_x.save(context, self.filepath, tovrek_path=prefs.tovrek_path, game_folder=prefs.game_folder,
                                **options)
        for level, message in reports:
            self.report({level}, message)
        return {'FINISHED'}


class ImportTovrekOrf(bpy.types.Operator, ImportHelper):
    """Import Descent 3 room files (.orf), each as a mesh object"""
    bl_idname = "import_scene.tovrek_orf"
    bl_label = "Import Descent 3 Room"
    bl_options = {'PRESET', 'UNDO'}

    filename_ext = ".orf"
    filter_glob: StringProperty(default="*.orf", options={'HIDDEN'})
    files: CollectionProperty(type=bpy.types.OperatorFileListElement, options={'HIDDEN', 'SKIP_SAVE'})
    directory: StringProperty(subtype='DIR_PATH', options={'HIDDEN', 'SKIP_SAVE'})

    axes: axes_property("The axes the room was written in")
    global_scale: FloatProperty(
        description="Divide every coordinate by this: the export's Scale, undone",
        **x_layout.SCALE,
    )

    def invoke(self, context, event):
        # A file dropped onto the viewport comes with its name: no file browser.
        if self.files and self.directory:
            return self.execute(context)
        return ImportHelper.invoke(self, context, event)

    @reports_errors
    def execute(self, context):
        prefs = game_textures.preferences(context)
        paths = [os.path.join(self.directory, f.name) for f in self.files if f.name] or [self.filepath]
        for level, message in import_orf.load(context, paths, axes=self.axes, global_scale=self.global_scale,
                                              game_folder=prefs.game_folder):
            self.report({level}, message)
        return {'FINISHED'}


def menu_func_export(self, context):
    self.layout.operator(ExportTovrekX.bl_idname, text="DirectX for tovrek (.x)")


def menu_func_import(self, context):
    self.layout.operator(ImportTovrekOrf.bl_idname, text="Descent 3 Room (.orf)")


# Blender 4.1 and later take a room file dropped onto the 3D viewport.
FILE_HANDLERS = ()
if hasattr(bpy.types, "FileHandler"):
    class IO_FH_tovrek_orf(bpy.types.FileHandler):
        bl_idname = "IO_FH_tovrek_orf"
        bl_label = "Descent 3 Room"
        bl_import_operator = ImportTovrekOrf.bl_idname
        bl_file_extensions = ".orf"

        @classmethod
        def poll_drop(cls, context):
            return context.area is not None and context.area.type == 'VIEW_3D'

    FILE_HANDLERS = (IO_FH_tovrek_orf,)


classes = (
    TovrekPreferences,
    ExportTovrekX,
    ImportTovrekOrf,
    room_panel.TovrekRoomSettings,
    room_panel.MESH_OT_tovrek_room_check,
    room_panel.MESH_OT_tovrek_room_select,
    room_panel.MESH_OT_tovrek_room_triangulate,
    room_panel.VIEW3D_PT_tovrek_room,
) + game_textures.classes + FILE_HANDLERS


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.Scene.tovrek_room = PointerProperty(type=room_panel.TovrekRoomSettings)
    game_textures.register()
    bpy.types.TOPBAR_MT_file_export.append(menu_func_export)
    bpy.types.TOPBAR_MT_file_import.append(menu_func_import)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_func_import)
    bpy.types.TOPBAR_MT_file_export.remove(menu_func_export)
    game_textures.unregister()
    del bpy.types.Scene.tovrek_room
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)
