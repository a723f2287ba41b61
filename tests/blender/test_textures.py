# Texturing with the game's own textures: the designer's game folder (written
# here from the formats) read in Blender, its textures searched, assigned and
# shown, the images kept in the .blend file, and the names checked on export.
import importlib
import os
import shutil
import struct
import types
import unittest

import bmesh
import bpy
import gamefiles
from common import (ADDON, cube_object, empty_scene, errors, export_x, mesh_object, read_textures, room_panel,
                    run_tests, save, work_path)
from gamefiles import GRID_RGBA

game_textures, gamedata, report = (importlib.import_module(ADDON.__name__ + "." + name)
                                   for name in ("game_textures", "gamedata", "report"))
GAME = work_path("Descent3")


def prefs():
    return bpy.context.preferences.addons[ADDON.__name__].preferences


def listed():
    return [item.name for item in bpy.context.window_manager.tovrek_game_textures]


def image_rgba(image):
    """An image's pixels as 8-bit (r, g, b, a), the top row first as Blender shows it."""
    width, height = image.size
    values = [round(255 * v) for v in image.pixels[:]]
    rows = [values[4 * width * y:4 * width * (y + 1)] for y in range(height)][::-1]
    return [tuple(row[k:k + 4]) for row in rows for k in range(0, len(row), 4)]


def node_image(material):
    node = material.node_tree.nodes.get(game_textures.NODE) if material.node_tree else None
    return node.image if node else None


def state_of_scene():
    """What the tests look at in the scene: each material with its image, and
    each mesh's slots and faces' slots."""
    return ([(m.name, getattr(node_image(m), "name", None)) for m in bpy.data.materials],
            [(me.name, [m.name if m else None for m in me.materials], [p.material_index for p in me.polygons])
             for me in bpy.data.meshes], sorted(i.name for i in bpy.data.images))


class Layout:
    """Stands in for a panel's layout: keeps what it is asked to show."""

    def __init__(self):
        self.shown = []

    def __getattr__(self, name):
        def show(*args, **kwargs):
            self.shown.append((name, args, kwargs))
            return types.SimpleNamespace()
        return show


class Operator:
    """Stands in for an operator run as its button runs it: keeps its reports."""

    def __init__(self, **properties):
        self.reports = []
        self.__dict__.update(properties)

    def report(self, level, text):
        self.reports.append((next(iter(level)), text))


def labels(draw, *args):
    """What a draw function shows as labels: (text, icon) each."""
    layout = Layout()
    draw(types.SimpleNamespace(layout=layout), *args)
    return [(kwargs.get("text"), kwargs.get("icon", 'NONE')) for name, _, kwargs in layout.shown if name == "label"]


class GameTextures(unittest.TestCase):
    def setUp(self):
        empty_scene()
        shutil.rmtree(GAME, ignore_errors=True)
        self.rooms = gamefiles.small_game(GAME)
        prefs().game_folder = GAME
        bpy.context.window_manager.tovrek_texture_search = ""

    def tearDown(self):
        if bpy.context.active_object and bpy.context.active_object.mode != 'OBJECT':
            bpy.ops.object.mode_set(mode='OBJECT')
        prefs().game_folder = ""

    def test_the_folder_is_read_when_set_and_listed_in_the_panel(self):
        self.assertEqual(listed(), self.rooms)
        layout = Layout()
        game_textures.VIEW3D_PT_tovrek_textures.draw(types.SimpleNamespace(layout=layout), bpy.context)
        calls = [(name, kwargs.get("text")) for name, _, kwargs in layout.shown]
        self.assertIn(("label", "6 textures for rooms"), calls)
        self.assertIn(("template_list", None), calls)
        self.assertIn(("template_icon", None), calls)
        # Unset, the panel says where to set it.
        prefs().game_folder = ""
        self.assertEqual(listed(), [])
        layout = Layout()
        game_textures.VIEW3D_PT_tovrek_textures.draw(types.SimpleNamespace(layout=layout), bpy.context)
        self.assertEqual([kwargs.get("text") for _, _, kwargs in layout.shown],
                         ["Set the Descent 3 folder in the add-on's preferences"])

    def test_the_folder_is_read_once_and_read_again_on_request(self):
        cube_object()
        gamefiles.write(GAME, {"Table.gam": gamefiles.texture_page("Wall", "CEDGrid1.ogf")})
        # What was read stays: the table written since is not read.
        self.assertEqual(bpy.ops.mesh.tovrek_assign_texture(name="Glass"), {'FINISHED'})
        self.assertEqual(listed(), self.rooms)
        self.assertEqual(bpy.ops.wm.tovrek_read_game_folder(), {'FINISHED'})
        self.assertEqual(listed(), ["Wall", "lava"])
        with self.assertRaises(RuntimeError):
            bpy.ops.mesh.tovrek_assign_texture(name="Glass")

    def test_each_row_and_the_panel_say_what_cannot_be_shown(self):
        gamefiles.write(GAME, {"Fire.ogf": b"\x00\x00\x7d", "merc.hog": b"HOG2",
                               "extra13.hog": b"damaged", "extra1.hog": b"damaged too", "extra.gam": b"\x01\x02"})
        bpy.ops.wm.tovrek_read_game_folder()
        ui_list = game_textures.TOVREK_UL_game_textures
        items = {item.name: item for item in bpy.context.window_manager.tovrek_game_textures}
        for name, icon in (("Glass", 'NONE'), ("Fire", 'ERROR')):
            with self.subTest(name):
                layout = Layout()
                ui_list.draw_item(None, bpy.context, layout, None, items[name], 0, None, "")
                self.assertEqual([(kwargs["text"], kwargs["icon"]) for _, _, kwargs in layout.shown], [(name, icon)])
        # The panel shows the first three problems.
        shown = labels(game_textures.VIEW3D_PT_tovrek_textures.draw, bpy.context)
        self.assertEqual(shown[0], ("6 textures for rooms", 'NONE'))
        self.assertEqual([icon for _, icon in shown[1:4]], ['ERROR'] * 3)
        self.assertEqual(len(game_textures.state["problems"]), 4)
        self.assertNotIn(game_textures.state["problems"][3], [text for text, _ in shown])

    def test_what_assign_and_show_say(self):
        cube_object()
        operator = Operator(name="CED Grid1")
        self.assertEqual(game_textures.MESH_OT_tovrek_assign_texture.execute(operator, bpy.context), {'FINISHED'})
        self.assertEqual(operator.reports, [('INFO', "Gave 6 faces the texture 'CED Grid1'")])
        for names, said in ((["Fire"], [('INFO', "1 material shows a game texture")]),
                            (["Fire", "Glass", "Paint"], [('INFO', "2 materials show a game texture")])):
            with self.subTest(names):
                empty_scene()
                mesh_object("Room", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)],
                            [bpy.data.materials.new(name) for name in names])
                operator = Operator()
                game_textures.MATERIAL_OT_tovrek_show_textures.execute(operator, bpy.context)
                self.assertEqual(operator.reports, said)
        # A bitmap that cannot be read is said, and its material left as it was.
        gamefiles.write(GAME, {"GlassBroken.ogf": b"\x00\x00\x7d"})
        bpy.ops.wm.tovrek_read_game_folder()
        bpy.data.materials.new("Glass Broken")
        operator = Operator()
        game_textures.MATERIAL_OT_tovrek_show_textures.execute(operator, bpy.context)
        self.assertEqual(operator.reports, [
            ('WARNING', "Glass Broken: GlassBroken.ogf: its image type is 125; the game shows bitmaps of the types "
                        "121 to 124 and 127"),
            ('INFO', "2 materials show a game texture")])
        self.assertIsNone(node_image(bpy.data.materials["Glass Broken"]))

    def test_textures_of_one_size_keep_images_of_their_own(self):
        cube_object()
        bpy.ops.mesh.tovrek_assign_texture(name="Matcen Lightning")
        bpy.ops.mesh.tovrek_assign_texture(name="lava")
        first, second = (node_image(bpy.data.materials[n]) for n in ("Matcen Lightning", "lava"))
        self.assertIsNot(first, second)
        self.assertEqual(image_rgba(second), [(255, 255, 0, 255)] * 4)
        self.assertNotEqual(image_rgba(first), image_rgba(second))

    def test_a_material_without_its_shader_gets_one(self):
        material = bpy.data.materials.new("Fire")
        material.use_nodes = True
        material.node_tree.nodes.clear()
        mesh_object("Room", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)], [material])
        bpy.ops.material.tovrek_show_textures()
        nodes = material.node_tree.nodes
        bsdf = next(n for n in nodes if n.type == 'BSDF_PRINCIPLED')
        output = next(n for n in nodes if n.type == 'OUTPUT_MATERIAL')
        self.assertEqual([link.from_node for link in output.inputs["Surface"].links], [bsdf])
        self.assertEqual([link.from_node.name for link in bsdf.inputs["Base Color"].links], [game_textures.NODE])

    def test_assign_needs_an_active_mesh(self):
        camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
        bpy.context.scene.collection.objects.link(camera)
        for active, usable in ((camera, False), (None, False), (cube_object(), True)):
            with self.subTest(active=getattr(active, "name", None)):
                bpy.context.view_layer.objects.active = active
                self.assertEqual(bpy.ops.mesh.tovrek_assign_texture.poll(), usable)

    def test_the_search_finds_what_holds_the_words_typed(self):
        wm = bpy.context.window_manager
        ui_list = game_textures.TOVREK_UL_game_textures
        for search, found in (("", self.rooms), ("GLASS", ["Glass", "Glass Broken"]), ("d g", ["CED Grid1"]),
                              ("nothing", [])):
            with self.subTest(search):
                wm.tovrek_texture_search = search
                flags, order = ui_list.filter_items(types.SimpleNamespace(bitflag_filter_item=1 << 30), bpy.context,
                                                    wm, "tovrek_game_textures")
                self.assertEqual([name for name, flag in zip(listed(), flags) if flag], found)
                self.assertEqual(order, [])

    def test_the_preview_shows_the_bitmap(self):
        game = gamedata.game(GAME)
        shown = game_textures.preview(game, "ced grid1")
        self.assertEqual(tuple(shown.image_size), (4, 3))
        pixels = [round(255 * v) for v in shown.image_pixels_float]
        self.assertEqual(tuple(pixels[-16:-12]), GRID_RGBA[0])  # the top row's first pixel, last in Blender's order

    def test_assign_in_object_mode_gives_every_face_the_texture_once(self):
        cube = cube_object()
        self.assertEqual(bpy.ops.mesh.tovrek_assign_texture(name="CED Grid1"), {'FINISHED'})
        material = bpy.data.materials["CED Grid1"]
        self.assertEqual(list(cube.data.materials), [material])
        self.assertEqual({p.material_index for p in cube.data.polygons}, {0})
        image = node_image(material)
        self.assertEqual(image_rgba(image), GRID_RGBA)
        self.assertIsNotNone(image.packed_file)
        node = material.node_tree.nodes[game_textures.NODE]
        self.assertEqual(node.extension, 'REPEAT')
        bsdf = next(n for n in material.node_tree.nodes if n.type == 'BSDF_PRINCIPLED')
        self.assertEqual([link.from_node for link in bsdf.inputs["Base Color"].links], [node])
        # The grid has a transparent pixel; Glass Broken has none.
        self.assertEqual([link.from_socket.name for link in bsdf.inputs["Alpha"].links], ["Alpha"])
        # Assigned again, by another spelling: the same material and image, no new slot.
        self.assertEqual(bpy.ops.mesh.tovrek_assign_texture(name="ced grid1"), {'FINISHED'})
        self.assertEqual((len(bpy.data.materials), len(cube.data.materials), len(bpy.data.images)), (1, 1, 1))
        bpy.ops.mesh.tovrek_assign_texture(name="Glass Broken")
        bsdf = next(n for n in bpy.data.materials["Glass Broken"].node_tree.nodes if n.type == 'BSDF_PRINCIPLED')
        self.assertEqual((len(bsdf.inputs["Alpha"].links), bsdf.inputs["Alpha"].default_value), (0, 1.0))
        # Matcen Lightning's page draws it at half its opacity; its bitmap has no transparent pixel.
        bpy.ops.mesh.tovrek_assign_texture(name="Matcen Lightning")
        bsdf = next(n for n in bpy.data.materials["Matcen Lightning"].node_tree.nodes if n.type == 'BSDF_PRINCIPLED')
        self.assertEqual((len(bsdf.inputs["Alpha"].links), bsdf.inputs["Alpha"].default_value), (0, 0.5))

    def test_assign_in_edit_mode_gives_the_selected_faces_the_texture(self):
        cube = cube_object(materials=[bpy.data.materials.new("Wall")])
        bpy.ops.object.mode_set(mode='EDIT')
        bm = bmesh.from_edit_mesh(cube.data)
        bm.faces.ensure_lookup_table()
        for face in bm.faces:
            face.select_set(face.index in (1, 4))
        bmesh.update_edit_mesh(cube.data)
        self.assertEqual(bpy.ops.mesh.tovrek_assign_texture(name="Glass"), {'FINISHED'})
        self.assertEqual(cube.mode, 'EDIT')
        bpy.ops.object.mode_set(mode='OBJECT')
        self.assertEqual([m.name for m in cube.data.materials], ["Wall", "Glass"])
        self.assertEqual([p.material_index for p in cube.data.polygons], [0, 1, 0, 0, 1, 0])
        # Nothing selected: nothing to assign.
        bpy.ops.object.mode_set(mode='EDIT')
        bpy.ops.mesh.select_all(action='DESELECT')
        before = state_of_scene()
        with self.assertRaises(RuntimeError) as raised:
            bpy.ops.mesh.tovrek_assign_texture(name="Fire")
        self.assertIn("no face is selected: select the faces to give the texture", str(raised.exception))
        bpy.ops.object.mode_set(mode='OBJECT')
        self.assertEqual(state_of_scene(), before)

    def test_a_name_the_game_lacks_or_a_folder_that_cannot_be_read_changes_nothing(self):
        cube_object(materials=[bpy.data.materials.new("Wall")])
        before = state_of_scene()
        cases = [
            ("a name the game lacks", GAME, "Cement", "the game has no texture named 'Cement'"),
            ("a folder without the game", work_path("nowhere"), "CED Grid1",
             "%s: cannot read the Descent 3 folder" % work_path("nowhere")),
            ("no folder set", "", "CED Grid1", "no Descent 3 folder is set: set it in the add-on's preferences"),
        ]
        for what, folder, name, why in cases:
            with self.subTest(what):
                prefs().game_folder = folder
                with self.assertRaises(RuntimeError) as raised:
                    bpy.ops.mesh.tovrek_assign_texture(name=name)
                self.assertIn(why, str(raised.exception))
                self.assertEqual(state_of_scene(), before)

    def test_a_damaged_folder_says_why_and_changes_nothing(self):
        cube_object(materials=[bpy.data.materials.new("CED Grid1")])
        before = state_of_scene()
        # A damaged bitmap: the texture is listed, and its use is an error.
        gamefiles.write(GAME, {"CEDGrid1.ogf": b"\x00\x00\x7d"})
        self.assertEqual(bpy.ops.wm.tovrek_read_game_folder(), {'FINISHED'})
        self.assertEqual(listed(), self.rooms)
        with self.assertRaises(RuntimeError) as raised:
            bpy.ops.mesh.tovrek_assign_texture(name="CED Grid1")
        self.assertIn("CEDGrid1.ogf: its image type is 125", str(raised.exception))
        self.assertEqual(state_of_scene(), before)
        self.assertEqual(bpy.ops.material.tovrek_show_textures(), {'FINISHED'})
        self.assertEqual(state_of_scene(), before)
        # A damaged table, loose in the folder before the archives: what it
        # holds before the damage is read, and the damage named.
        gamefiles.write(GAME, {"Table.gam": gamefiles.texture_page("Wall", "CEDGrid1.ogf") + b"\x01\x02"})
        self.assertEqual(bpy.ops.wm.tovrek_read_game_folder(), {'FINISHED'})
        self.assertEqual(listed(), ["Wall", "lava"])  # lava from extra.gam
        self.assertEqual(game_textures.state["problems"], ["Table.gam: the page at byte %d is cut short"
                                                           % len(gamefiles.texture_page("Wall", "CEDGrid1.ogf"))])
        # The table without the archives' pages: a folder without d3.hog.
        shutil.rmtree(GAME)
        gamefiles.write(GAME, {"extra13.hog": gamefiles.hog([("a.ogf", b"")])})
        with self.assertRaises(RuntimeError) as raised:
            bpy.ops.wm.tovrek_read_game_folder()
        self.assertIn("Table.gam, the game's table, is in neither the folder nor its archives (extra13.hog)",
                      str(raised.exception))
        self.assertEqual(listed(), [])
        self.assertEqual(state_of_scene(), before)

    def test_show_game_textures_gives_each_game_textures_material_its_image(self):
        names = ["CED Grid1.001", "fire", "Cement", "Matcen Lightning"]
        mesh_object("Room", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)],
                    [bpy.data.materials.new(name) for name in names])
        self.assertEqual(bpy.ops.material.tovrek_show_textures(), {'FINISHED'})
        images = {m.name: node_image(m) for m in bpy.data.materials}
        self.assertEqual(image_rgba(images["CED Grid1.001"]), GRID_RGBA)
        self.assertEqual(image_rgba(images["fire"]), [(255, 0, 255, 255), (0, 0, 255, 255)])
        self.assertEqual(tuple(images["Matcen Lightning"].size), (2, 2))
        self.assertIsNone(images["Cement"])
        self.assertFalse(bpy.data.materials["Cement"].use_nodes and bpy.data.materials["Cement"].node_tree.nodes.get(
            game_textures.NODE))

    def test_the_images_stay_in_the_saved_file_without_the_game_folder(self):
        cube_object()
        bpy.ops.mesh.tovrek_assign_texture(name="CED Grid1")
        path = work_path("textured.blend")
        bpy.ops.wm.save_as_mainfile(filepath=path)
        prefs().game_folder = ""
        shutil.rmtree(GAME)
        bpy.ops.wm.open_mainfile(filepath=path)
        image = node_image(bpy.data.materials["CED Grid1"])
        self.assertIsNotNone(image.packed_file)
        self.assertEqual(image_rgba(image), GRID_RGBA)

    def test_the_export_writes_a_copys_texture_name_and_warns_of_names_the_game_lacks(self):
        materials = [bpy.data.materials.new(name) for name in ("CED Grid1.001", "Cement", "Wal")]
        mesh_object("Room", [(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)], [(0, 1, 2), (0, 2, 3), (2, 1, 0)],
                    materials, [0, 1, 2], uvs=[(0, 0), (1, 0), (1, 1), (0, 0), (1, 1), (0, 1), (1, 1), (1, 0), (0, 0)])
        reports = save("room.x", convert_to_room=True, game_folder=GAME)
        warning = ("the game has no texture named 'Cement' (1 face) or 'Wal' (1 face); the level editor shows its "
                   "error texture on those faces")
        self.assertEqual([m for level, m in reports if level == 'WARNING'], [warning])
        with open(work_path("room.x")) as f:
            self.assertIn('TextureFilename {\n      "CED Grid1";', f.read())
        self.assertEqual(read_textures(work_path("room.orf"))[0], ["CED Grid1", "Cement", "Wal"])
        # The panel marks them too, and a name the export refuses.
        bpy.data.materials["Wal"].name = "Grate/Bars"
        bpy.ops.mesh.tovrek_room_check()
        self.assertEqual([room_panel.texture_text(use) for use in report.textures],
                         ["CED Grid1: 1 face", "Cement: 1 face (not in the game)",
                          "Grate/Bars: 1 face (the export refuses this name)"])
        bpy.data.materials["Grate/Bars"].name = "Wal"
        # Without the folder, no check and no warning; with a folder that
        # cannot be read, the warning says why.
        self.assertEqual([m for level, m in save("room.x") if level == 'WARNING'], [])
        self.assertEqual([m for level, m in save("room.x", game_folder=work_path("nowhere")) if level == 'WARNING'],
                         ["cannot check the texture names against the game: %s: cannot read the Descent 3 folder: "
                          "No such file or directory" % work_path("nowhere")])

    def test_any_material_name_exports_but_one_a_folder_would_cut(self):
        names = ["Metal#2", "a;b,c", "{Brace}", "Tab\there", "Dots.and spaces", "2nd", "\u00c9tage", "Back\\slash",
                 "Grate/Bars", 'the "best"']
        made = [bpy.data.materials.new(name) for name in names]
        room = mesh_object("Room", [(0, 0, 0), (4, 0, 0), (4, 4, 0)], [(0, 1, 2)] * 7, made[:7], list(range(7)),
                           uvs=[(0, 0), (1, 0), (1, 1)] * 7)
        save("names.x", convert_to_room=True)
        self.assertEqual(read_textures(work_path("names.orf"))[0], [name for name in names[:7]])
        for name, char in ((names[7], "\\"), (names[8], "/"), (names[9], '"')):
            with self.subTest(name):
                room.data.materials.append(bpy.data.materials[name])
                with self.assertRaises(errors.TovrekError) as raised:
                    save("refused.x", convert_to_room=True)
                self.assertIn("the material '%s' has a '%s' in its name" % (name, char), str(raised.exception))
                self.assertFalse(os.path.exists(work_path("refused.x")))
                room.data.materials.pop()


run_tests(GameTextures)
