"""The game's own files as the add-on reads them: HOG archives, the texture
table, OGF bitmaps and OAF animations, and a game folder made of them, all
written here from the formats.

Plain Python: runs with python3 alone, no Blender.
"""
import os
import shutil
import struct
import sys
import tempfile
import unittest

from plain_addon import addon_module

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "blender"))
import gamefiles  # noqa: E402
from gamefiles import (GRID_PIXELS, GRID_RGBA, TF_ALPHA, TF_DESTROYABLE, TF_LIGHT, TF_MINE, TF_PROCEDURAL,  # noqa: E402
                       TF_TERRAIN)

errors = addon_module("errors")
hog = addon_module("hog")
gametable = addon_module("gametable")
ogf = addon_module("ogf")
gamedata = addon_module("gamedata")
tovrek_model = addon_module("tovrek_model")


def rgba(bitmap):
    """A Bitmap's pixels as (r, g, b, a) tuples, the top row first."""
    return [tuple(row[k:k + 4]) for row in bitmap.rows for k in range(0, len(row), 4)]


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tovrek-game-")
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)


class Archives(Folder):
    FILES = [("b.ogf", b"bee"), ("_first", b""), ("A.gam", b"ay" * 10), ("", b"nameless")]

    def test_an_archive_finds_each_file_whatever_its_case(self):
        gamefiles.write(self.folder, {"x.hog": gamefiles.hog(self.FILES)})
        archive = hog.open_hog(self.path("x.hog"))
        self.assertEqual(archive.read("B.OGF"), b"bee")
        self.assertEqual(archive.read("a.gam"), b"ay" * 10)
        self.assertEqual(archive.read("_FIRST"), b"")
        self.assertEqual(archive.read(""), b"nameless")
        self.assertEqual(archive.find("A.GAM")[0], "A.gam")
        self.assertIsNone(archive.find("c.ogf"))

    def test_every_prefix_is_read_whole_or_refused(self):
        data = gamefiles.hog(self.FILES)
        for n in range(len(data) + 1):
            with self.subTest(cut=n):
                try:
                    files = hog.parse_index(data[:n], n, "x.hog")
                except errors.TovrekError as e:
                    self.assertTrue(str(e).startswith("x.hog: "), str(e))
                else:
                    self.assertEqual(n, len(data))
                    self.assertEqual(len(files), 4)

    def test_damaged_archives(self):
        good = gamefiles.hog(self.FILES)
        nameless = bytearray(good)
        nameless[68 + 48:104 + 48] = b"n" * 36
        cases = [
            ("another magic", b"HOG1" + good[4:], "not a HOG archive (it does not begin with HOG2)"),
            ("no files", gamefiles.hog([]), "the archive holds no files"),
            ("an index cut short", good[:68 + 48], "its index of 4 files is cut short"),
            ("files inside the index", good[:8] + struct.pack("<I", 80) + good[12:], "its files start at byte 80, inside its index"),
            ("a name without its end", bytes(nameless), "the name of file 1 has no end within its 36 bytes"),
            ("names out of order", gamefiles.hog(self.FILES, order=[2, 0, 1]),
             "its index is not in the order of the names, so the game cannot find _first"),
            ("a name twice, in another case", gamefiles.hog([("a.ogf", b""), ("A.OGF", b"")], order=[0, 1]),
             "its index is not in the order of the names, so the game cannot find A.OGF"),
            ("a file past the end", good[:-1], "b.ogf runs past the end of the archive"),
        ]
        for what, data, why in cases:
            with self.subTest(what):
                gamefiles.write(self.folder, {"x.hog": data})
                with self.assertRaises(errors.TovrekError) as raised:
                    hog.open_hog(self.path("x.hog"))
                self.assertEqual(str(raised.exception), "x.hog: " + why)

    def test_a_count_far_beyond_the_file_reads_no_more_than_the_file(self):
        gamefiles.write(self.folder, {"x.hog": b"HOG2" + struct.pack("<II", 0xFFFFFFFF, 100) + bytes(56)})
        with self.assertRaises(errors.TovrekError) as raised:
            hog.open_hog(self.path("x.hog"))
        self.assertEqual(str(raised.exception), "x.hog: its index of 4294967295 files is cut short")


class Table(unittest.TestCase):
    def test_each_version_of_a_texture_page(self):
        cases = [
            ("version 4, procedural without its oscillation", dict(version=4, elements=3), TF_MINE | TF_PROCEDURAL),
            ("version 5, a sound number", dict(version=5), TF_MINE),
            ("version 6, procedural with no elements", dict(version=6, elements=0), TF_MINE),
            ("version 7, a sound name", dict(version=7, sound="rumble"), TF_MINE),
            ("version 7, lit green", dict(rgb=(0.0, 0.5, 0.0)), TF_MINE | TF_LIGHT),
            ("lit red", dict(rgb=(0.5, 0.0, 0.0)), TF_MINE | TF_LIGHT),
            ("lit blue", dict(rgb=(0.0, 0.0, 0.5)), TF_MINE | TF_LIGHT),
            ("the most procedural elements", dict(elements=8000), TF_MINE | TF_PROCEDURAL),
            ("a lit flag without a colour", dict(flags=TF_MINE | TF_LIGHT), TF_MINE),
            ("bytes after the fields", dict(tail=b"more"), TF_MINE),
        ]
        for what, options, flags in cases:
            with self.subTest(what):
                data = gamefiles.texture_page("Wall", "wall.ogf", destroy="INVALID NAME", **options)
                pages, problems = gametable.read_table(data, "Table.gam")
                self.assertEqual(problems, [])
                self.assertEqual(pages, [gametable.TexturePage("Wall", "wall.ogf", "", flags, 0)])

    def test_each_versions_fields_end_where_the_game_ends_them(self):
        # Cut short by its last byte, each page ends inside its fields: so the
        # reading took exactly the fields its version has.
        for version in (4, 5, 6, 7):
            for elements in (None, 2):
                with self.subTest(version=version, elements=elements):
                    whole = gamefiles.texture_page("W", "w.ogf", version=version, elements=elements)
                    after = gamefiles.page(2, b"x")
                    pages, problems = gametable.read_table(whole + after, "Table.gam")
                    self.assertEqual((len(pages), problems), (1, []))
                    short = gamefiles.page(1, whole[5:-1])
                    pages, problems = gametable.read_table(short + after, "Table.gam")
                    self.assertEqual(problems, ["Table.gam: the texture page at byte 0 ends inside its fields"])

    def test_pages_of_every_type_read_past_or_stopped_at(self):
        texture = gamefiles.texture_page("A", "a.ogf")
        for table, kind, stops in [("Table.gam", k, k in (3, 4) or k > 10) for k in (0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)] \
                + [("extra.gam", k, k in (3, 4, 8) or k > 10) for k in (0, 3, 4, 8, 10, 11, 255)]:
            with self.subTest(table=table, kind=kind):
                # A page of type 0 is its type and length alone.
                other = gamefiles.page(kind, b"" if kind == 0 else b"payload")
                pages, problems = gametable.read_table(other + texture, table)
                self.assertEqual((len(pages), len(problems)), (0, 1) if stops else (1, 0))
                if stops:
                    self.assertIn("is of type %d (%s), at which the game stops" % (
                        kind, {3: "robot", 4: "powerup", 8: "megacell"}.get(kind, "none the game knows")), problems[0])
                # A page of type 0 at the very end is whole.
                self.assertEqual(gametable.read_table(texture + gamefiles.page(0, b""), table)[1], [])

    def test_a_destroyed_form_from_its_page_on_or_from_extra_gam(self):
        table = b"".join([gamefiles.texture_page("Glass", "g.ogf", flags=TF_MINE | TF_DESTROYABLE, destroy="Cracked"),
                          gamefiles.texture_page("Rock", "r.ogf", destroy="Dust"),
                          gamefiles.texture_page("Sand", "s.ogf"),
                          gamefiles.texture_page("Dust", "d.ogf")])
        extra = gamefiles.texture_page("Cracked", "c.ogf")
        textures = gametable.texture_list(gametable.read_table(table, "Table.gam")[0],
                                          gametable.read_table(extra, "extra.gam")[0])
        # Cracked, found only in extra.gam, follows Glass; Rock is not
        # destroyable, so its destroy name pulls nothing forward.
        self.assertEqual([(t.name, t.table) for t in textures.textures[1:]],
                         [("Glass", "Table.gam"), ("Cracked", "extra.gam"), ("Rock", "Table.gam"),
                          ("Sand", "Table.gam"), ("Dust", "Table.gam")])

    def test_a_textures_own_alpha_where_the_game_draws_it_so(self):
        pages = gametable.read_table(gamefiles.texture_page("Glass", "g.ogf", flags=TF_MINE | TF_ALPHA, alpha=0.25) +
                                     gamefiles.texture_page("Wall", "w.ogf", alpha=0.25), "Table.gam")[0]
        textures = gametable.texture_list(pages, [])
        self.assertEqual([gametable.texture_alpha(t) for t in textures.textures[1:]], [0.25, 1.0])

    def test_the_sample_texture_is_never_offered(self):
        extra = gamefiles.texture_page("Sample Texture", "s.ogf")
        textures = gametable.texture_list(gametable.read_table(gamefiles.texture_page("A", "a.ogf"), "Table.gam")[0],
                                          gametable.read_table(extra, "extra.gam")[0])
        self.assertEqual([(t.slot, t.name) for t in textures.textures], [(0, "Sample Texture"), (1, "A")])
        self.assertEqual([t.name for t in textures.for_rooms()], ["A"])

    def test_names_keep_34_characters_and_the_game_order_of_slots(self):
        long_name = "N" * 40
        table = b"".join([gamefiles.texture_page(long_name, "x.ogf"), gamefiles.page(7, b"a sound"),
                          gamefiles.texture_page("Glass", "g.ogf", flags=TF_MINE | TF_DESTROYABLE, destroy="Shards"),
                          gamefiles.texture_page("Rock", "r.ogf", flags=TF_TERRAIN),
                          gamefiles.texture_page("rock", "r2.ogf"),
                          gamefiles.texture_page("Shards", "s.ogf")])
        extra = gamefiles.texture_page("ROCK", "new.ogf") + gamefiles.texture_page("Extra", "e.ogf")
        pages, problems = gametable.read_table(table, "Table.gam")
        extra_pages, more = gametable.read_table(extra, "extra.gam")
        textures = gametable.texture_list(pages, extra_pages)
        self.assertEqual(problems + more + textures.problems, [])
        self.assertEqual([(t.slot, t.name, t.bitmap, t.table) for t in textures.textures], [
            (0, "SAMPLE TEXTURE", "", ""), (1, "N" * 34, "x.ogf", "Table.gam"), (2, "Glass", "g.ogf", "Table.gam"),
            (3, "Shards", "s.ogf", "Table.gam"), (4, "ROCK", "new.ogf", "extra.gam"), (5, "Extra", "e.ogf", "extra.gam")])
        self.assertEqual([t.name for t in textures.for_rooms()], ["N" * 34, "Glass", "Shards", "ROCK", "Extra"])

    def test_a_name_matches_whole_ignoring_case_by_its_first_34_bytes(self):
        textures = gametable.texture_list(
            gametable.read_table(gamefiles.texture_page("CED Grid1", "g.ogf") +
                                 gamefiles.texture_page("N" * 34, "n.ogf") +
                                 gamefiles.texture_page("Sand", "s.ogf", flags=TF_TERRAIN), "Table.gam")[0], [])
        for name, slot in (("CED Grid1", 1), ("ced grid1", 1), ("CED GRID1", 1), ("CED Grid", None),
                           ("CED Grid1 ", None), (" CED Grid1", None), ("N" * 34, 2), ("n" * 34 + "more", 2),
                           ("N" * 33, None), ("Sand", 3), ("sample texture", 0), ("", None), ("Gr\u00fcn", None)):
            with self.subTest(name):
                found = textures.find(name)
                self.assertEqual(found.slot if found else None, slot)

    def test_every_prefix_is_read_whole_or_refused(self):
        pages = [gamefiles.texture_page("A", "a.ogf"), gamefiles.page(2, b"weapon"),
                 gamefiles.texture_page("B", "b.ogf", elements=1)]
        data = b"".join(pages)
        ends = {sum(len(p) for p in pages[:k]): k for k in range(len(pages) + 1)}
        for n in range(len(data) + 1):
            with self.subTest(cut=n):
                read, problems = gametable.read_table(data[:n], "Table.gam")
                if n in ends:
                    self.assertEqual(problems, [])
                    self.assertEqual(len(read), [0, 1, 1, 2][ends[n]])
                else:
                    self.assertEqual(len(problems), 1)
                    self.assertTrue(problems[0].startswith("Table.gam: the page at byte "), problems[0])

    def test_damaged_pages(self):
        good = gamefiles.texture_page("A", "a.ogf")
        cases = [
            ("a page cut short", good[:-3], "Table.gam: the page at byte 0 is cut short (it says %d bytes)"
             % (len(good) - 1)),
            ("a length below its own four bytes", b"\x02" + struct.pack("<i", 3) + bytes(8),
             "Table.gam: the page at byte 0 is cut short (it says 3 bytes)"),
            ("a texture page whose fields overrun its length", gamefiles.page(1, good[5:-8]) + good,
             "Table.gam: the texture page at byte 0 ends inside its fields"),
            ("a name without its end", gamefiles.page(1, b"\x07\x00ABC") + good,
             "Table.gam: the texture page at byte 0 ends inside its fields"),
            ("too many procedural elements", gamefiles.texture_page("P", "p.ogf", elements=8001) + good,
             "Table.gam: the texture page at byte 0: its procedural texture has 8001 elements; "
             "the game holds at most 8000"),
            ("a robot page", gamefiles.page(3, b"robot") + good,
             "Table.gam: the page at byte 0 is of type 3 (robot), at which the game stops reading the table"),
            ("a type past the known ones", gamefiles.page(11, b"?") + good,
             "Table.gam: the page at byte 0 is of type 11 (none the game knows), at which the game stops reading "
             "the table"),
        ]
        for what, data, why in cases:
            with self.subTest(what):
                pages, problems = gametable.read_table(data, "Table.gam")
                self.assertEqual(problems, [why])
        # A damaged texture page is left out; the pages after it are read.
        pages, _ = gametable.read_table(gamefiles.page(1, b"\x07\x00ABC") + good, "Table.gam")
        self.assertEqual([p.name for p in pages], ["A"])
        # extra.gam stops at a megacell page, which Table.gam reads past.
        self.assertEqual(gametable.read_table(gamefiles.page(8, b"m") + good, "extra.gam")[1],
                         ["extra.gam: the page at byte 0 is of type 8 (megacell), at which the game stops reading "
                          "the table"])
        self.assertEqual(gametable.read_table(gamefiles.page(8, b"m") + good, "Table.gam"), (
            [gametable.TexturePage("A", "a.ogf", "", TF_MINE, 6)], []))

    def test_the_game_holds_3100_textures(self):
        pages = [gametable.TexturePage("t%d" % k, "b.ogf", "", TF_MINE, k) for k in range(3100)]
        textures = gametable.texture_list(pages, [])
        self.assertEqual(len(textures.textures), 3100)
        self.assertEqual(textures.problems, ["Table.gam: the texture page at byte 3099 is past the game's 3100 "
                                             "textures"])

    def test_the_files_a_bitmap_name_stands_for(self):
        cases = [("CEDGrid1.ogf", ("CEDGrid1.ogf", "CEDGrid1.ogf")), ("wall.TGA", ("wall.TGA", "wall.ogf")),
                 ("textures\\a.b.ogf", ("a.b.ogf", "a.b.ogf")), ("x" * 40 + ".ogf", ("x" * 40 + ".ogf", "x" * 28 + ".ogf")),
                 ("Lights.OAF", ("Lights.OAF", "Lights.oaf")), ("noext", ("noext", "noext.ogf"))]
        for name, files in cases:
            with self.subTest(name):
                self.assertEqual(gametable.bitmap_files(name), files)
        for name, why in (("x" * 30 + ".oaf", "the game cannot load an animation of so long a name"),
                          ("frames.ifl", "animations listed in .ifl files are not read"),
                          ("frames.abm", "animations listed in .abm files are not read")):
            with self.subTest(name):
                with self.assertRaises(errors.TovrekError) as raised:
                    gametable.bitmap_files(name)
                self.assertEqual(str(raised.exception), name + ": " + why)


class Bitmaps(unittest.TestCase):
    def test_each_image_type_as_the_game_draws_it(self):
        cases = [
            ("RGB 565, mipped", gamefiles.ogf(4, 3, GRID_PIXELS, kind=123, mips=3), GRID_RGBA),
            ("RGB 565, the older mipped type", gamefiles.ogf(4, 3, GRID_PIXELS, kind=124, mips=2), GRID_RGBA),
            ("RGB 565, no mip count", gamefiles.ogf(4, 3, GRID_PIXELS, kind=127), GRID_RGBA),
            ("ARGB 1555", gamefiles.ogf(3, 1, [0x7C00, 0x83E0, 0xFC1F], kind=122),
             [(0, 0, 0, 0), (0, 255, 0, 255), (255, 0, 255, 255)]),
            ("ARGB 4444", gamefiles.ogf(2, 1, [0xF12C, 0x08F0], kind=121), [(17, 34, 204, 255), (136, 255, 0, 0)]),
            ("bytes skipped after the header", gamefiles.ogf(1, 1, [0x001F], skip=b"xyz"), [(0, 0, 255, 255)]),
            ("24 bits a pixel, a descriptor of 8", gamefiles.ogf(1, 1, [0x001F], pixel_size=24, descriptor=8),
             [(0, 0, 255, 255)]),
            ("runs of 2 and of 250", gamefiles.ogf(252, 1, [0xF800] * 2 + [0x001F] * 250),
             [(255, 0, 0, 255)] * 2 + [(0, 0, 255, 255)] * 250),
            ("a command of 1 before a run", gamefiles.ogf(2, 1, None, data=b"\x01\x02\x1f\x00"), [(0, 0, 255, 255)] * 2),
            # Commands 1 and 251 to 255 stand for nothing; runs cross rows.
            ("commands that stand for nothing", gamefiles.ogf(2, 2, None, data=b"\x01\xfb\x04\x1f\x00\xff"),
             [(0, 0, 255, 255)] * 4),
        ]
        for what, data, pixels in cases:
            with self.subTest(what):
                bitmap = ogf.decode(data, "b.ogf")
                self.assertEqual(rgba(bitmap), pixels)
                self.assertEqual(len(bitmap.rows), bitmap.height)

    def test_an_animations_first_frame_under_either_header(self):
        first = gamefiles.ogf(1, 2, [0xF800, 0x001F])
        second = gamefiles.ogf(1, 1, [0xFFFF])
        for old in (False, True):
            with self.subTest(old=old):
                bitmap = ogf.decode_animation(gamefiles.oaf([first, second], old=old), "a.oaf")
                self.assertEqual(rgba(bitmap), [(255, 0, 0, 255), (0, 0, 255, 255)])

    def test_a_4444_wall_texture_draws_opaque(self):
        bitmap = ogf.decode(gamefiles.ogf(2, 1, [0x0F00, 0x80F0], kind=121), "b.ogf")
        self.assertTrue(ogf.has_alpha(bitmap))
        self.assertEqual(rgba(ogf.opaque(bitmap)), [(255, 0, 0, 255), (0, 255, 0, 255)])
        grid = ogf.decode(gamefiles.ogf(4, 3, GRID_PIXELS), "g.ogf")
        self.assertIs(ogf.opaque(grid), grid)
        self.assertTrue(ogf.has_alpha(grid))
        self.assertFalse(ogf.has_alpha(ogf.decode(gamefiles.ogf(1, 1, [0]), "b.ogf")))
        self.assertFalse(ogf.has_alpha(ogf.decode(gamefiles.ogf(3, 2, [0x001F] * 6), "b.ogf")))

    def test_every_prefix_is_read_whole_or_refused(self):
        for what, data, decode in (("a bitmap", gamefiles.ogf(4, 3, GRID_PIXELS, kind=122, mips=2), ogf.decode),
                                   ("a 35-byte name", gamefiles.ogf(4, 3, GRID_PIXELS, kind=127), ogf.decode),
                                   ("an animation", gamefiles.oaf([gamefiles.ogf(2, 2, [1, 2, 3, 4])] * 2),
                                    ogf.decode_animation),
                                   ("an old animation", gamefiles.oaf([gamefiles.ogf(2, 2, [1, 2, 3, 4])], old=True),
                                    ogf.decode_animation)):
            whole = decode(data, "b")
            for n in range(len(data) + 1):
                with self.subTest(what, cut=n):
                    try:
                        bitmap = decode(data[:n], "b")
                    except errors.TovrekError as e:
                        self.assertTrue(str(e).startswith("b"), str(e))
                    else:
                        self.assertEqual(bitmap, whole)

    def test_damaged_bitmaps(self):
        good = gamefiles.ogf(2, 2, [1, 2, 3, 4])
        cases = [
            ("a colour map", good[:1] + b"\x01" + good[2:], "it has a colour map, which the game does not read"),
            ("8-bit pixels", good[:2] + b"\x7d" + good[3:],
             "its image type is 125; the game shows bitmaps of the types 121 to 124 and 127"),
            ("a plain TGA", good[:2] + b"\x02" + good[3:],
             "its image type is 2; the game shows bitmaps of the types 121 to 124 and 127"),
            ("16 bits a pixel", good.replace(struct.pack("<HHBB", 2, 2, 32, 0), struct.pack("<HHBB", 2, 2, 16, 0)),
             "its pixel size is 16; the game reads 24 or 32"),
            ("a descriptor the game does not read", good.replace(struct.pack("<HHBB", 2, 2, 32, 0),
                                                                 struct.pack("<HHBB", 2, 2, 32, 3)),
             "its image descriptor is 3, which the game does not read"),
            ("pixels that end with the header", good[:good.index(struct.pack("<HHBB", 2, 2, 32, 0)) + 6],
             "its pixels are cut short: 4 of 4 are missing"),
            ("no pixels", good.replace(struct.pack("<HHBB", 2, 2, 32, 0), struct.pack("<HHBB", 0, 2, 32, 0)),
             "it is 0 by 2 pixels"),
            ("a run past the bitmap's end", gamefiles.ogf(2, 2, None, data=b"\x05\x00\x00"),
             "a run of 5 pixels runs past the 4 left in the bitmap"),
            ("pixels cut short", gamefiles.ogf(2, 2, None, data=b"\x03\x00\x00"),
             "its pixels are cut short: 1 of 4 are missing"),
        ]
        for what, data, why in cases:
            with self.subTest(what):
                with self.assertRaises(errors.TovrekError) as raised:
                    ogf.decode(data, "b.ogf")
                self.assertEqual(str(raised.exception), "b.ogf: " + why)
        for data, why in ((b"", "the file is empty"), (gamefiles.oaf([]), "the animation has no frames"),
                          (b"\x7f\x01", "it is cut short in its header"),
                          (b"\x7f\x01\x02\x00", "it is cut short in its header")):
            with self.subTest(why):
                with self.assertRaises(errors.TovrekError) as raised:
                    ogf.decode_animation(data, "a.oaf")
                self.assertEqual(str(raised.exception), "a.oaf: " + why)


class GameFolder(Folder):
    def test_the_textures_the_editor_offers_for_rooms(self):
        rooms = gamefiles.small_game(self.folder)
        game = gamedata.Game(self.folder)
        self.assertEqual(game.problems, [])
        self.assertEqual([t.name for t in game.textures.for_rooms()], rooms)
        self.assertEqual([h.name for h in game.hogs], ["extra13.hog", "merc.hog", "d3.hog"])

    def test_bitmaps_from_the_newest_archive_or_a_loose_file(self):
        gamefiles.small_game(self.folder)
        game = gamedata.Game(self.folder)
        cases = [
            ("CED Grid1", GRID_RGBA),
            # extra.gam's page, with its bitmap in extra13.hog.
            ("LAVA", [(255, 255, 0, 255)] * 4),
            # The loose Fire.ogf shadows the one in d3.hog.
            ("Fire", [(255, 0, 255, 255), (0, 0, 255, 255)]),
            # An animation's first frame; 4444 drawn opaque on a wall.
            ("Matcen Lightning", [(0, 0, 255, 255), (255, 0, 255, 255), (0, 255, 255, 255), (0, 0, 0, 255)]),
        ]
        for name, pixels in cases:
            with self.subTest(name):
                self.assertEqual(rgba(game.bitmap(game.find(name))), pixels)

    def test_a_missing_table_or_archive_says_which(self):
        cases = [
            ("no archives at all", {}, "%s: Table.gam, the game's table, is in neither the folder nor any archive of "
                                       "the game (it has no HOG files)"),
            ("archives without the table", {"d3.hog": gamefiles.hog([("a.ogf", b"")])},
             "%s: Table.gam, the game's table, is in neither the folder nor its archives (d3.hog)"),
        ]
        for what, files, why in cases:
            with self.subTest(what):
                shutil.rmtree(self.folder)
                gamefiles.write(self.folder, files)
                with self.assertRaises(errors.TovrekError) as raised:
                    gamedata.Game(self.folder)
                self.assertEqual(str(raised.exception), why % self.folder)
        with self.assertRaises(errors.TovrekError) as raised:
            gamedata.Game(self.path("nowhere"))
        self.assertEqual(str(raised.exception),
                         "%s: cannot read the Descent 3 folder: No such file or directory" % self.path("nowhere"))
        # A loose table serves without d3.hog, which is named as missing.
        shutil.rmtree(self.folder)
        gamefiles.write(self.folder, {"Table.gam": gamefiles.texture_page("Wall", "w.ogf")})
        game = gamedata.Game(self.folder)
        self.assertEqual(game.problems, ["%s: the folder has no d3.hog, the game's main archive" % self.folder])
        self.assertEqual([t.name for t in game.textures.for_rooms()], ["Wall"])
        with self.assertRaises(errors.TovrekError) as raised:
            game.bitmap(game.find("Wall"))
        self.assertEqual(str(raised.exception), "Wall: its bitmap w.ogf is in neither the folder nor any archive of "
                                                "the game (it has no HOG files)")

    def test_what_could_be_read_stays_usable(self):
        gamefiles.small_game(self.folder)
        gamefiles.write(self.folder, {"merc.hog": b"HOG2" + struct.pack("<II", 5, 100), "CEDGrid1.ogf": b"\x00\x00\x7b"})
        game = gamedata.Game(self.folder)
        self.assertEqual(game.problems, ["merc.hog: its index of 5 files is cut short"])
        self.assertEqual(len(game.textures.for_rooms()), 6)
        with self.assertRaises(errors.TovrekError) as raised:
            game.bitmap(game.find("CED Grid1"))
        self.assertEqual(str(raised.exception), "CEDGrid1.ogf: it is cut short in its header")
        self.assertEqual(rgba(game.bitmap(game.find("Glass Broken"))), [(255, 255, 255, 255)])
        # A damaged bitmap inside an archive is named with its archive.
        gamefiles.write(self.folder, {"d3.hog": gamefiles.hog([("Table.gam", gamefiles.texture_page("W", "w.ogf")),
                                                               ("w.ogf", b"\x00\x00\x79")])})
        game = gamedata.Game(self.folder)
        with self.assertRaises(errors.TovrekError) as raised:
            game.bitmap(game.find("W"))
        self.assertEqual(str(raised.exception), "w.ogf (in d3.hog): it is cut short in its header")

    def test_the_folder_is_read_once_kept_and_read_again_on_request(self):
        gamefiles.small_game(self.folder)
        before = {name: os.stat(self.path(name)).st_mtime_ns for name in os.listdir(self.folder)}
        first = gamedata.game(self.folder)
        self.assertIs(gamedata.game(self.folder + os.sep), first)
        os.remove(self.path("Fire.ogf"))
        self.assertIs(gamedata.game(self.folder), first)
        again = gamedata.game(self.folder, again=True)
        self.assertIsNot(again, first)
        self.assertEqual(rgba(again.bitmap(again.find("Fire"))), [(0, 255, 255, 255)])
        del before["Fire.ogf"]
        self.assertEqual({name: os.stat(self.path(name)).st_mtime_ns for name in os.listdir(self.folder)}, before)
        with self.assertRaises(errors.TovrekError) as raised:
            gamedata.game("")
        self.assertEqual(str(raised.exception), "no Descent 3 folder is set: set it in the add-on's preferences")

    def test_a_folder_of_d3_hog_alone_has_no_problems(self):
        gamefiles.write(self.folder, {"d3.hog": gamefiles.hog([("Table.gam", gamefiles.texture_page("W", "w.ogf"))])})
        game = gamedata.Game(self.folder)
        self.assertEqual((game.problems, [t.name for t in game.textures.for_rooms()]), ([], ["W"]))

    def test_each_folder_is_kept_apart_and_the_names_it_lacks(self):
        gamefiles.small_game(self.folder)
        other = self.path("other")
        gamefiles.write(other, {"Table.gam": gamefiles.texture_page("Other", "o.ogf")})
        self.assertIsNone(gamedata.cached(other))
        self.assertIsNone(gamedata.cached(""))
        first, second = gamedata.game(self.folder, again=True), gamedata.game(other, again=True)
        self.assertIs(gamedata.cached(self.folder), first)
        self.assertIs(gamedata.cached(other), second)
        self.assertIsNotNone(first.find("CED Grid1"))
        self.assertIsNone(second.find("CED Grid1"))
        use = tovrek_model.TextureUse
        self.assertEqual(first.unknown([use("CED GRID1", [0]), use("", [1]), use("Cement", [2, 3])]),
                         [use("Cement", [2, 3])])

    def test_archives_in_the_games_order_each_found_with_case_ignored(self):
        cases = [
            (["D3.HOG", "extra13.hog", "Extra1.hog", "merc.hog", "extra.hog"],
             ["D3.HOG", "Extra1.hog", "merc.hog", "extra13.hog"]),
            # Without extra1.hog and merc.hog, extra.hog stands for both.
            (["extra.hog", "d3.hog"], ["d3.hog", "extra.hog"]),
            (["d3demo.hog", "readme.txt"], ["d3demo.hog"]),
        ]
        for names, order in cases:
            with self.subTest(names):
                self.assertEqual(gamedata.hog_order(names), order)
        # Each build opens its own platform's archive.
        platforms = ["d3.hog", "d3-osx.hog", "d3-linux.hog", "d3-win.hog"]
        for platform, own in (("win32", "d3-win.hog"), ("darwin", "d3-osx.hog"), ("linux", "d3-linux.hog"),
                              ("sunos5", "d3-linux.hog")):
            with self.subTest(platform):
                self.assertEqual(gamedata.hog_order(platforms, platform), ["d3.hog", own])
        self.assertEqual(gamedata.hog_order(["d3.hog", "d3-osx.hog", "d3-win.hog"], "linux"), ["d3.hog", "d3-osx.hog"])


class Names(unittest.TestCase):
    def test_the_search_finds_names_that_hold_what_is_typed(self):
        names = ["CED Grid1", "Glass", "glass Broken", "Lava"]
        self.assertEqual(gamedata.matching(names, "GLASS"), [False, True, True, False])
        self.assertEqual(gamedata.matching(names, "d g"), [True, False, False, False])
        self.assertEqual(gamedata.matching(names, ""), [True] * 4)

    def test_one_warning_names_each_unknown_texture_and_its_faces(self):
        use = tovrek_model.TextureUse
        self.assertEqual(gamedata.unknown_warning([use("Wal", [1])]),
                         "the game has no texture named 'Wal' (1 face); the level editor shows its error texture on "
                         "those faces")
        self.assertEqual(gamedata.unknown_warning([use("Wal", [1, 2]), use("Flor", [0])]),
                         "the game has no texture named 'Wal' (2 faces) or 'Flor' (1 face); the level editor shows its "
                         "error texture on those faces")
        self.assertEqual(gamedata.unknown_warning([use("Wal", [1, 2]), use("Flor", [0]), use("x", [3, 4, 5])]),
                         "the game has no texture named 'Wal' (2 faces), 'Flor' (1 face) or 'x' (3 faces); the level "
                         "editor shows its error texture on those faces")


if __name__ == "__main__":
    unittest.main()
