# The Descent 3 tab's Textures panel: the game's own textures, read from the
# designer's game folder, searched, seen and assigned; and the materials that
# show a game texture's bitmap in the viewport and in renders.

import bmesh
import bpy
import bpy.utils.previews
from bpy.props import CollectionProperty, IntProperty, StringProperty

from . import compat, gamedata, gametable, ogf, tovrek_model
from .errors import TovrekError, reports_errors

# The image node that shows a material's game texture.
NODE = "Descent 3 texture"
# What an image made from a game bitmap remembers of it.
IMAGE_KEY = "tovrek_texture"

# The last reading of the game folder, for the panel to show: the folder, what
# it said, and the problems met; and the previews made from its bitmaps.
state = {"folder": None, "said": "", "problems": []}
_previews = None


class TovrekGameTexture(bpy.types.PropertyGroup):
    """One texture of the game's list, by its name."""


def preferences(context):
    return context.preferences.addons[__package__].preferences


def read_game(context, again=False):
    """The game of the folder set in the preferences, read once (or `again`),
    with the panel's list filled from it."""
    global _previews
    folder = preferences(context).game_folder
    try:
        game = gamedata.game(folder, again=again)
    except TovrekError as e:
        state.update(folder=folder, said=str(e), problems=[])
        context.window_manager.tovrek_game_textures.clear()
        raise
    if again or state["folder"] != folder or not context.window_manager.tovrek_game_textures:
        listed = context.window_manager.tovrek_game_textures
        listed.clear()
        rooms = game.textures.for_rooms()
        for texture in rooms:
            listed.add().name = texture.name
        if _previews is not None:
            _previews.clear()
        state.update(folder=folder, said="%d textures for rooms" % len(rooms), problems=list(game.problems))
    return game


def refresh(prefs, context):
    """Reads a newly set folder at once; what goes wrong shows in the panel."""
    if prefs.game_folder:
        try:
            read_game(context, again=True)
        except TovrekError:
            pass
    else:
        state.update(folder=None, said="", problems=[])
        context.window_manager.tovrek_game_textures.clear()


# Each 8-bit channel value as Blender takes it, from 0 to 1.
_CHANNEL = [c / 255.0 for c in range(256)]


def rgba_floats(bitmap):
    """The bitmap's pixels as Blender takes an image's: the bottom row first,
    each channel from 0 to 1."""
    return [_CHANNEL[c] for row in reversed(bitmap.rows) for c in row]


def preview(game, name):
    """The preview of the game texture `name`, made once; None where its
    bitmap cannot be read."""
    global _previews
    if _previews is None:
        _previews = bpy.utils.previews.new()
    key = name.lower()
    if key not in _previews:
        texture = game.find(name)
        if texture is None:
            return None
        try:
            bitmap = game.bitmap(texture)
        except TovrekError:
            return None
        made = _previews.new(key)
        pixels = rgba_floats(bitmap)
        # The list's rows show it small, the chosen one large.
        made.icon_size = made.image_size = (bitmap.width, bitmap.height)
        made.icon_pixels_float = made.image_pixels_float = pixels
    return _previews[key]


def image_of(game, texture):
    """The image of a game texture's bitmap, packed into the .blend file so
    that it stays without the game folder: the one made before, or a new one."""
    bitmap = game.bitmap(texture)
    image = next((i for i in bpy.data.images if i.get(IMAGE_KEY) == texture.name
                  and tuple(i.size) == (bitmap.width, bitmap.height)), None)
    if image is None:
        image = bpy.data.images.new(texture.name, bitmap.width, bitmap.height, alpha=True)
        image[IMAGE_KEY] = texture.name
    image.pixels.foreach_set(rgba_floats(bitmap))
    image.pack()
    return image, ogf.has_alpha(bitmap)


def show_texture(material, image, transparent, alpha):
    """Gives `material` an image node of `image` into its base colour. Where
    the bitmap has transparent pixels, the image's alpha goes into the
    material's, and else the texture's own `alpha`, where below 1.0. The
    image repeats, and 1.0 in UV is one whole image, as in the level editor."""
    material.use_nodes = True
    tree = material.node_tree
    bsdf = next((n for n in tree.nodes if n.type == 'BSDF_PRINCIPLED'), None)
    if bsdf is None:
        bsdf = tree.nodes.new('ShaderNodeBsdfPrincipled')
        output = next((n for n in tree.nodes if n.type == 'OUTPUT_MATERIAL'), None) or \
            tree.nodes.new('ShaderNodeOutputMaterial')
        tree.links.new(bsdf.outputs[0], output.inputs["Surface"])
    node = tree.nodes.get(NODE)
    if node is None:
        node = tree.nodes.new('ShaderNodeTexImage')
        node.name = node.label = NODE
        node.location = (bsdf.location.x - 320, bsdf.location.y)
    node.image = image
    node.extension = 'REPEAT'
    tree.links.new(node.outputs["Color"], bsdf.inputs["Base Color"])
    for link in list(bsdf.inputs["Alpha"].links):
        tree.links.remove(link)
    bsdf.inputs["Alpha"].default_value = 1.0
    if transparent:
        tree.links.new(node.outputs["Alpha"], bsdf.inputs["Alpha"])
    elif alpha < 1.0:
        bsdf.inputs["Alpha"].default_value = alpha
    if transparent or alpha < 1.0:
        compat.show_alpha(material)


def show_game_texture(material, game, texture):
    """Makes `material` show the game texture `texture`; raises TovrekError,
    with nothing changed, where its bitmap cannot be read."""
    image, transparent = image_of(game, texture)
    show_texture(material, image, transparent, gametable.texture_alpha(texture))


def faces_to_texture(context, obj):
    """The faces Assign gives a texture: the selected ones in Edit Mode, every
    one in Object Mode; as a function that sets their material slot."""
    if obj.mode == 'EDIT':
        bm = bmesh.from_edit_mesh(obj.data)
        faces = [f for f in bm.faces if f.select]
        if not faces:
            raise TovrekError("no face is selected: select the faces to give the texture")

        def assign(slot):
            for face in faces:
                face.material_index = slot
            bmesh.update_edit_mesh(obj.data)
        return len(faces), assign

    def assign(slot):
        for polygon in obj.data.polygons:
            polygon.material_index = slot
        obj.data.update()
    return len(obj.data.polygons), assign


class MESH_OT_tovrek_assign_texture(bpy.types.Operator):
    """Give the selected faces (in Edit Mode) or every face (in Object Mode) the game texture, as its material"""
    bl_idname = "mesh.tovrek_assign_texture"
    bl_label = "Assign"
    bl_options = {'REGISTER', 'UNDO'}

    name: StringProperty(name="Texture", description="The game texture's name")

    @classmethod
    def poll(cls, context):
        return context.active_object is not None and context.active_object.type == 'MESH'

    @reports_errors
    def execute(self, context):
        game = read_game(context)
        texture = game.find(self.name)
        if texture is None:
            raise TovrekError("the game has no texture named '%s'" % self.name)
        obj = context.active_object
        count, assign = faces_to_texture(context, obj)
        # The bitmap is read before anything in the scene changes.
        game.bitmap(texture)
        material = bpy.data.materials.get(texture.name) or bpy.data.materials.new(texture.name)
        show_game_texture(material, game, texture)
        slots = obj.data.materials
        slot = next((k for k, m in enumerate(slots) if m == material), None)
        if slot is None:
            slots.append(material)
            slot = len(slots) - 1
        assign(slot)
        self.report({'INFO'}, "Gave %d face%s the texture '%s'" % (count, "" if count == 1 else "s", texture.name))
        return {'FINISHED'}


def show_game_textures(context):
    """Gives every material whose texture name is a game texture's that
    texture's image; returns how many, and the problems met."""
    game = read_game(context)
    shown, problems = 0, []
    for material in bpy.data.materials:
        name = tovrek_model.material_texture(material.name)
        texture = game.find(name) if name else None
        if texture is None:
            continue
        try:
            show_game_texture(material, game, texture)
        except TovrekError as e:
            problems.append("%s: %s" % (material.name, e))
            continue
        shown += 1
    return shown, problems


class MATERIAL_OT_tovrek_show_textures(bpy.types.Operator):
    """Give every material named as a game texture that texture's image, and leave the others as they are"""
    bl_idname = "material.tovrek_show_textures"
    bl_label = "Show Game Textures"
    bl_options = {'REGISTER', 'UNDO'}

    @reports_errors
    def execute(self, context):
        shown, problems = show_game_textures(context)
        for problem in problems:
            self.report({'WARNING'}, problem)
        self.report({'INFO'}, "%d material%s show%s a game texture" % (shown, "" if shown == 1 else "s",
                                                                      "s" if shown == 1 else ""))
        return {'FINISHED'}


class WM_OT_tovrek_read_game_folder(bpy.types.Operator):
    """Read the Descent 3 folder again: its archives, its texture table and its bitmaps"""
    bl_idname = "wm.tovrek_read_game_folder"
    bl_label = "Reload"

    @reports_errors
    def execute(self, context):
        game = read_game(context, again=True)
        for problem in game.problems:
            self.report({'WARNING'}, problem)
        self.report({'INFO'}, "Read %s: %s" % (game.folder, state["said"]))
        return {'FINISHED'}


class TOVREK_UL_game_textures(bpy.types.UIList):
    """The game's textures for rooms, each with its preview, as the search field finds them."""

    def draw_item(self, context, layout, data, item, icon, active_data, active_propname, index=0, flt_flag=0):
        game = gamedata.cached(state["folder"])
        shown = preview(game, item.name) if game else None
        layout.label(text=item.name, icon_value=shown.icon_id if shown else 0, icon='NONE' if shown else 'ERROR')

    def filter_items(self, context, data, propname):
        names = [item.name for item in getattr(data, propname)]
        found = gamedata.matching(names, context.window_manager.tovrek_texture_search)
        return [self.bitflag_filter_item if match else 0 for match in found], []


class VIEW3D_PT_tovrek_textures(bpy.types.Panel):
    bl_label = "Textures"
    bl_space_type = 'VIEW_3D'
    bl_region_type = 'UI'
    bl_category = "Descent 3"

    def draw(self, context):
        layout = self.layout
        wm = context.window_manager
        folder = preferences(context).game_folder
        if not folder:
            layout.label(text="Set the Descent 3 folder in the add-on's preferences", icon='INFO')
            return
        if state["said"]:
            layout.label(text=state["said"], icon='ERROR' if not wm.tovrek_game_textures else 'NONE')
        for problem in state["problems"][:3]:
            layout.label(text=problem, icon='ERROR')
        if not wm.tovrek_game_textures:
            layout.operator(WM_OT_tovrek_read_game_folder.bl_idname, text="Read the Game Folder", icon='FILE_REFRESH')
            return
        layout.prop(wm, "tovrek_texture_search", text="", icon='VIEWZOOM')
        layout.template_list("TOVREK_UL_game_textures", "", wm, "tovrek_game_textures", wm, "tovrek_texture_index",
                             rows=6)
        listed = wm.tovrek_game_textures
        chosen = listed[wm.tovrek_texture_index].name if 0 <= wm.tovrek_texture_index < len(listed) else None
        game = gamedata.cached(state["folder"])
        if chosen and game:
            shown = preview(game, chosen)
            if shown:
                layout.template_icon(icon_value=shown.icon_id, scale=6.0)
            else:
                layout.label(text="Its bitmap cannot be read: Reload says why", icon='ERROR')
            layout.operator(MESH_OT_tovrek_assign_texture.bl_idname).name = chosen
        layout.operator(MATERIAL_OT_tovrek_show_textures.bl_idname)
        layout.operator(WM_OT_tovrek_read_game_folder.bl_idname, icon='FILE_REFRESH')


classes = (
    TovrekGameTexture,
    MESH_OT_tovrek_assign_texture,
    MATERIAL_OT_tovrek_show_textures,
    WM_OT_tovrek_read_game_folder,
    TOVREK_UL_game_textures,
    VIEW3D_PT_tovrek_textures,
)


def register():
    wm = bpy.types.WindowManager
    wm.tovrek_game_textures = CollectionProperty(type=TovrekGameTexture)
    wm.tovrek_texture_index = IntProperty(name="Texture", default=0)
    wm.tovrek_texture_search = StringProperty(
        name="Search", description="Part of a game texture's name, case ignored", options={'TEXTEDIT_UPDATE'})


def unregister():
    global _previews
    wm = bpy.types.WindowManager
    del wm.tovrek_texture_search, wm.tovrek_texture_index, wm.tovrek_game_textures
    if _previews is not None:
        bpy.utils.previews.remove(_previews)
        _previews = None
