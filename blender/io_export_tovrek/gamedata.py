# The designer's Descent 3 folder, read as the game reads it: its HOG archives
# in the game's order, a loose file in the folder before them all, the texture
# table with its overlay, and each texture's bitmap. The folder is only ever
# read. What was read is kept for as long as Blender runs, until it is read
# again. Plain Python.

import os
import sys

from . import gametable, ogf
from .errors import TovrekError
from .hog import open_hog

# The game's platform archives, which only its newer builds have; each build
# opens its own.
PLATFORM_HOGS = {"win32": "d3-win.hog", "linux": "d3-linux.hog", "darwin": "d3-osx.hog"}

UNKNOWN_TEXTURES = "the game has no texture named %s; the level editor shows its error texture on those faces"


def hog_order(names, platform=sys.platform):
    """The archives the game opens, of those among `names` (the folder's
    files), oldest first: the last one opened is searched first. Archive
    names are found with case ignored. Of the platform archives, the game
    built for `platform` opens its own."""
    present = {name.lower(): name for name in names}

    def first(*choices):
        return next((present[c] for c in choices if c in present), None)

    own = PLATFORM_HOGS.get(platform)
    platforms = ([own] if own else []) + sorted(PLATFORM_HOGS.values())
    opened = [first("d3.hog", "d3demo.hog"), first("extra1.hog", "extra.hog"), first("merc.hog", "extra.hog"),
              first("extra13.hog"), first(*platforms)]
    order = []
    for name in opened:
        if name and name not in order:
            order.append(name)
    return order


class Game:
    """What was read of one game folder: its archives, its textures, and the
    problems met on the way, each a message that names a file."""

    def __init__(self, folder):
        self.folder = folder
        self.hogs = []  # newest first
        self.problems = []
        self.bitmaps = {}
        try:
            names = os.listdir(folder)
        except OSError as e:
            raise TovrekError("%s: cannot read the Descent 3 folder: %s" % (folder, e.strerror or e))
        order = hog_order(names)
        if not any(name.lower() in ("d3.hog", "d3demo.hog") for name in order):
            self.problems.append("%s: the folder has no d3.hog, the game's main archive" % folder)
        for name in order:
            try:
                self.hogs.insert(0, open_hog(os.path.join(folder, name)))
            except TovrekError as e:
                self.problems.append(str(e))

        table = self.read_if_there("Table.gam")
        if table is None:
            raise TovrekError("%s: Table.gam, the game's table, is in neither the folder nor %s"
                              % (folder, self.archives()))
        pages, problems = gametable.read_table(table, "Table.gam")
        extra = self.read_if_there("extra.gam")
        extra_pages = []
        if extra is not None:
            extra_pages, more = gametable.read_table(extra, "extra.gam")
            problems += more
        self.textures = gametable.texture_list(pages, extra_pages)
        self.problems += problems + self.textures.problems

    def archives(self):
        return "its archives (%s)" % ", ".join(h.name for h in reversed(self.hogs)) if self.hogs else \
            "any archive of the game (it has no HOG files)"

    def locate(self, name):
        """Where the game finds the file `name`: a loose file in the folder
        (by its exact name), or the newest archive that holds it; None."""
        path = os.path.join(self.folder, name)
        if os.path.isfile(path):
            return path
        return next((hog for hog in self.hogs if hog.find(name)), None)

    def read_if_there(self, name):
        where = self.locate(name)
        if where is None:
            return None
        if isinstance(where, str):
            try:
                with open(where, "rb") as f:
                    return f.read()
            except OSError as e:
                raise TovrekError("%s: cannot read it: %s" % (name, e.strerror or e))
        return where.read(name)

    def where(self, name):
        """The file `name` as messages name it: with the archive it is in."""
        where = self.locate(name)
        return name if where is None or isinstance(where, str) else "%s (in %s)" % (where.find(name)[0], where.name)

    def find(self, name):
        """The texture the level editor gives a face of the name `name`, or None."""
        return self.textures.find(name)

    def bitmap(self, texture):
        """The bitmap of `texture` as the game draws it on a wall, decoded once."""
        must, pixels = gametable.bitmap_files(texture.bitmap)
        if pixels not in self.bitmaps:
            if self.locate(must) is None:
                raise TovrekError("%s: its bitmap %s is in neither the folder nor %s"
                                  % (texture.name, must, self.archives()))
            data = self.read_if_there(pixels)
            if data is None:
                raise TovrekError("%s: its bitmap %s is in neither the folder nor %s"
                                  % (texture.name, pixels, self.archives()))
            decode = ogf.decode_animation if pixels.lower().endswith(".oaf") else ogf.decode
            self.bitmaps[pixels] = ogf.opaque(decode(data, self.where(pixels)))
        return self.bitmaps[pixels]

    def unknown(self, uses):
        """Of `uses`, texture names with their faces (tovrek_model.TextureUse
        records), those the game has no texture of: the level editor shows its
        error texture there. The empty name is no texture at all."""
        return [use for use in uses if use.name and self.find(use.name) is None]


_read = {}


def key(folder):
    return os.path.normcase(os.path.abspath(folder))


def game(folder, again=False):
    """The Game of `folder`, read once and kept; read again with `again`."""
    if not folder:
        raise TovrekError("no Descent 3 folder is set: set it in the add-on's preferences")
    if again or key(folder) not in _read:
        _read.pop(key(folder), None)
        _read[key(folder)] = Game(folder)
    return _read[key(folder)]


def cached(folder):
    """The Game of `folder` as it was read last, or None."""
    return _read.get(key(folder)) if folder else None


def matching(names, search):
    """For each of `names`, whether the search field finds it: when it holds
    `search`, case ignored."""
    search = search.lower()
    return [search in name.lower() for name in names]


def unknown_warning(unknown):
    """The export's one warning for the texture names the game lacks."""
    names = ["'%s' (%d face%s)" % (use.name, len(use.faces), "" if len(use.faces) == 1 else "s") for use in unknown]
    return UNKNOWN_TEXTURES % (", ".join(names[:-1]) + " or " + names[-1] if len(names) > 1 else names[0])
