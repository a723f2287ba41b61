# Descent 3's texture table: the texture pages of Table.gam, with those of
# extra.gam laid over them, made into the game's list of textures, slot by
# slot, as the game makes it. Plain Python.

import struct
from collections import namedtuple

from .errors import TovrekError
from .hog import fold

# The texture flags the editor's list and the game's loading look at.
TF_DESTROYABLE = 1 << 7
TF_MINE = 1 << 10  # usable on room faces
TF_LIGHT = 1 << 19
TF_ALPHA = 1 << 22  # drawn with the page's alpha
TF_PROCEDURAL = 1 << 24

# The game keeps this many characters of a page's names (PAGENAME_LEN 35,
# with the NUL), and this many textures.
NAME_KEPT = 34
MAX_TEXTURES = 3100

PAGE_TEXTURE = 1
# Pages that stop the game's reading of each table where they stand, and
# what they hold; so do pages of a type above 10, which the game knows none of.
STOPS = {"Table.gam": {3: "robot", 4: "powerup"}, "extra.gam": {3: "robot", 4: "powerup", 8: "megacell"}}

# One texture page: its names and flags as the game keeps them, where it
# stands, and its alpha.
TexturePage = namedtuple("TexturePage", "name bitmap destroy flags offset alpha", defaults=(1.0,))

# One texture of the game's list: its slot, its name, its bitmap's name, its
# flags, the table whose page it came from, and its page's alpha.
Texture = namedtuple("Texture", "slot name bitmap flags table alpha", defaults=(1.0,))

SAMPLE = Texture(0, "SAMPLE TEXTURE", "", 0, "")


class Fields:
    """The fields of one page's payload, read in order."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise IndexError
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values

    def string(self):
        """A NUL-terminated string, of which the game keeps NAME_KEPT characters."""
        nul = self.data.find(b"\0", self.at)
        if nul < 0:
            raise IndexError
        text = self.data[self.at:nul][:NAME_KEPT].decode("latin-1")
        self.at = nul + 1
        return text


def texture_page(payload, offset):
    """A texture page's payload read field by field, as the game reads it."""
    f = Fields(payload)
    version, = f.take("<h")
    name, bitmap, destroy = f.string(), f.string(), f.string()
    if destroy.lower().startswith("invalid"):
        destroy = ""
    r, g, b, alpha = f.take("<8f")[:4]
    f.take("<Bi")  # corona type, damage
    flags, = f.take("<i")
    if flags & TF_PROCEDURAL:
        f.take("<510x3xf")  # palette, heat, light, thickness, evaluation time
        if version >= 6:
            f.take("<fB")  # oscillation
        elements, = f.take("<h")
        if elements < 0 or elements > 8000:
            raise ValueError("its procedural texture has %d elements; the game holds at most 8000" % elements)
        f.take("<%dx" % (8 * elements))
        if elements == 0:
            flags &= ~TF_PROCEDURAL
    if 5 <= version < 7:
        f.take("<i")  # a sound, thrown away
    if version >= 7:
        f.string()  # the sound's name
    if version >= 5:
        f.take("<f")  # the sound's volume
    # The game sets TF_LIGHT by the texture's colour, whatever the page says.
    flags = flags | TF_LIGHT if r > 0 or g > 0 or b > 0 else flags & ~TF_LIGHT
    return TexturePage(name, bitmap, destroy, flags, offset, alpha)


def read_table(data, table):
    """The texture pages of the table `table` (Table.gam or extra.gam) whose
    bytes are `data`, and what stopped or spoilt its reading, as messages.

    Each page is its type, its length (which counts its own four bytes) and
    its payload. Pages of other types are passed over by their length. A page
    cut short, or a type that stops the game, ends the reading there; a
    texture page whose fields do not fit its length is left out."""
    pages, problems = [], []
    at = 0
    while at < len(data):
        if at + 5 > len(data):
            problems.append("%s: the page at byte %d is cut short" % (table, at))
            break
        kind, length = data[at], struct.unpack_from("<i", data, at + 1)[0]
        if length < 4 or at + 1 + length > len(data):
            problems.append("%s: the page at byte %d is cut short (it says %d bytes)" % (table, at, length))
            break
        if kind > 10 or kind in STOPS[table]:
            problems.append("%s: the page at byte %d is of type %d (%s), at which the game stops reading the table"
                            % (table, at, kind, STOPS[table].get(kind, "none the game knows")))
            break
        if kind == PAGE_TEXTURE:
            try:
                pages.append(texture_page(data[at + 5:at + 1 + length], at))
            except IndexError:
                problems.append("%s: the texture page at byte %d ends inside its fields" % (table, at))
            except ValueError as e:
                problems.append("%s: the texture page at byte %d: %s" % (table, at, e))
        at += 1 + length
    return pages, problems


class Textures:
    """The game's list of textures, slot by slot, and how the level editor
    finds one by name."""

    def __init__(self, textures, problems):
        self.textures = textures  # in slot order, slot 0 first
        self.problems = problems
        self.slots = {}
        for texture in textures:
            self.slots.setdefault(fold(texture.name), texture)

    def find(self, name):
        """The texture the level editor gives a face named `name` in a room
        file, or None for its error texture: the first texture whose name is
        the name's first 34 bytes, case ignored."""
        return self.slots.get(fold(name.encode("utf-8")[:NAME_KEPT]))

    def for_rooms(self):
        """The textures the editor's texture bar offers for rooms, in its order."""
        return [t for t in self.textures if t.slot > 0 and t.flags & TF_MINE]


def texture_list(table_pages, extra_pages):
    """The game's textures from the texture pages of Table.gam and extra.gam,
    slot by slot: slot 0 the sample texture; Table.gam's pages in order, the
    first of a name winning, each destroyable texture followed by its
    destroyed form; then extra.gam's pages, each replacing the texture of its
    name in its slot, or added after the others."""
    textures, slots, problems = [SAMPLE], {fold(SAMPLE.name): 0}, []

    def add(page, table):
        if len(textures) == MAX_TEXTURES:
            if not problems:
                problems.append("%s: the texture page at byte %d is past the game's %d textures"
                                % (table, page.offset, MAX_TEXTURES))
            return None
        slots[fold(page.name)] = len(textures)
        textures.append(Texture(len(textures), page.name, page.bitmap, page.flags, table, page.alpha))
        return page

    for k, page in enumerate(table_pages):
        # A destroyable texture's destroyed form is loaded with it, found from
        # its page on, or else in extra.gam; so it takes the next slot.
        due = [(page, "Table.gam")]
        while due:
            page_now, table = due.pop()
            if fold(page_now.name) in slots or not add(page_now, table):
                continue
            if page_now.flags & TF_DESTROYABLE and page_now.destroy and fold(page_now.destroy) not in slots:
                key = fold(page_now.destroy)
                found = next(((p, "Table.gam") for p in table_pages[k:] if fold(p.name) == key), None) or \
                    next(((p, "extra.gam") for p in extra_pages if fold(p.name) == key), None)
                if found:
                    due.append(found)
    for page in extra_pages:
        slot = slots.get(fold(page.name))
        if slot is None:
            add(page, "extra.gam")
        else:
            textures[slot] = Texture(slot, page.name, page.bitmap, page.flags, "extra.gam", page.alpha)
    return Textures(textures, problems)


def texture_alpha(texture):
    """How opaque the game draws a texture on the whole: its page's alpha
    where it is flagged to be drawn so, else 1.0."""
    return texture.alpha if texture.flags & TF_ALPHA else 1.0


def bitmap_files(bitmap):
    """What the game reads for a texture's bitmap name: the name it must find,
    and the file whose pixels it shows (the stem, cut to 28 characters, and
    .ogf; for an animation, the stem and .oaf), or raises TovrekError where
    the game shows nothing of its own."""
    base = bitmap.rsplit("\\", 1)[-1]
    stem = base.rsplit(".", 1)[0] if "." in base else base
    kind = bitmap[-3:].lower()
    if kind == "oaf":
        if len(stem) >= 30:
            raise TovrekError("%s: the game cannot load an animation of so long a name" % bitmap)
        return base, stem + ".oaf"
    if kind in ("ifl", "abm"):
        raise TovrekError("%s: animations listed in .%s files are not read" % (bitmap, kind))
    return base, stem[:28] + ".ogf"
