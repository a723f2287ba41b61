"""Small Descent 3 game files, written from the formats for the tests: HOG
archives, table pages, OGF bitmaps and OAF animations, and a game folder made
of them. No real game data: every byte is made here.

Plain Python: used by the python3 tests and the Blender tests alike.
"""
import os
import struct

TF_DESTROYABLE = 1 << 7
TF_MINE = 1 << 10
TF_TERRAIN = 1 << 11
TF_LIGHT = 1 << 19
TF_ALPHA = 1 << 22
TF_PROCEDURAL = 1 << 24


def hog(files, order=None):
    """A HOG2 archive of `files`, (name, bytes) pairs, its index sorted by
    name with case ignored, as the game needs it (or in `order`)."""
    files = sorted(files, key=lambda f: f[0].lower()) if order is None else [files[k] for k in order]
    index = b"".join(struct.pack("<36sIII", name.encode("latin-1"), 0, len(data), 0) for name, data in files)
    first = 68 + len(index)
    return b"HOG2" + struct.pack("<II", len(files), first) + bytes(56) + index + b"".join(d for _, d in files)


def page(kind, payload):
    """A table page: its type, its length (counting its own four bytes), its payload."""
    return struct.pack("<Bi", kind, len(payload) + 4) + payload


def texture_page(name, bitmap, flags=TF_MINE, destroy="", version=7, rgb=(0.0, 0.0, 0.0), elements=None,
                 sound="", tail=b"", alpha=1.0):
    """A texture page as the game's tools write it; `elements`, a count, adds a
    procedural block of that many elements."""
    payload = struct.pack("<h", version)
    for text in (name, bitmap, destroy):
        payload += text.encode("latin-1") + b"\0"
    payload += struct.pack("<8fBii", *rgb, alpha, 0.0, 0.0, 0.0, 0.0, 0, 0,
                           flags | (TF_PROCEDURAL if elements is not None else 0))
    if elements is not None:
        payload += bytes(510) + bytes(3) + struct.pack("<f", 0.5)
        if version >= 6:
            payload += struct.pack("<fB", 1.0, 2)
        payload += struct.pack("<h", elements) + bytes(8 * elements)
    if 5 <= version < 7:
        payload += struct.pack("<i", 3)
    if version >= 7:
        payload += sound.encode("latin-1") + b"\0"
    if version >= 5:
        payload += struct.pack("<f", 1.0)
    return page(1, payload + tail)


def rle(pixels):
    """The game's run-length scheme over 16-bit pixels: runs of 2 to 250 of
    one value, single pixels after a 0."""
    out, k = bytearray(), 0
    while k < len(pixels):
        run = 1
        while k + run < len(pixels) and pixels[k + run] == pixels[k] and run < 250:
            run += 1
        out += struct.pack("<BH", 0 if run == 1 else run, pixels[k])
        k += run
    return bytes(out)


def ogf(width, height, pixels, kind=123, name="bitmap", mips=1, skip=b"", data=None, pixel_size=32, descriptor=0):
    """An OGF bitmap of `pixels` (16-bit values, the top row first), with
    `mips` levels (each smaller level its pixels halved; the decoder shows
    the first), and `skip` bytes after the header."""
    head = bytes((len(skip), 0, kind))
    head += name.encode() + b"\0" if kind in (121, 122, 123) else name.encode().ljust(35, b"\0")[:35]
    if kind != 127:
        head += bytes((mips,))
    head += bytes(9) + struct.pack("<HHBB", width, height, pixel_size, descriptor) + skip
    if data is None:
        data = rle(pixels)
        for m in range(1, mips if kind != 127 else 1):
            data += rle([0x1234] * ((width >> m) * (height >> m)))
    return head + data


def oaf(frames, old=False):
    """An OAF animation of `frames`, each an OGF bitmap."""
    head = bytes((len(frames),)) + struct.pack("<ffif", 0.1, 0.2, 3, 0.4) if old else \
        bytes((127, 1, len(frames))) + struct.pack("<f", 0.07)
    return head + b"".join(frames)


def write(folder, files):
    """Writes `files`, name -> bytes, into `folder`."""
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


# An asymmetric 4 x 3 bitmap of RGB 565 pixels, the top row first: each
# pixel differs, so that a flipped or turned image shows. Pure green (0x07E0)
# stands for a transparent pixel.
GRID_PIXELS = [0xF800, 0x07E0, 0x001F, 0xFFFF,
               0x0000, 0x8410, 0xF81F, 0x07FF,
               0xFFE0, 0x4208, 0x001F, 0xF800]
GRID_RGBA = [(255, 0, 0, 255), (0, 0, 0, 0), (0, 0, 255, 255), (255, 255, 255, 255),
             (0, 0, 0, 255), (131, 131, 131, 255), (255, 0, 255, 255), (0, 255, 255, 255),
             (255, 255, 0, 255), (65, 65, 65, 255), (0, 0, 255, 255), (255, 0, 0, 255)]


def small_game(folder):
    """A small game folder: d3.hog with the table and most bitmaps; extra13.hog
    with a newer bitmap and extra.gam; merc.hog; and a loose bitmap that
    shadows the archives. Returns the names the editor's texture bar lists."""
    grid = ogf(4, 3, GRID_PIXELS, kind=123, name="CEDGrid1", mips=3)
    table = b"".join([
        texture_page("CED Grid1", "CEDGrid1.ogf"),
        page(2, b"a weapon page" + bytes(40)),
        texture_page("Matcen Lightning", "MatcenLight.oaf", flags=TF_MINE | TF_ALPHA, alpha=0.5),
        texture_page("Sand", "Sand.ogf", flags=TF_TERRAIN),
        texture_page("Glass", "Glass.ogf", flags=TF_MINE | TF_DESTROYABLE, destroy="Glass Broken"),
        texture_page("Lava", "Lava.ogf", rgb=(1.0, 0.2, 0.0), version=5),
        texture_page("CED GRID1", "Other.ogf"),  # the first of a name wins
        texture_page("Glass Broken", "GlassBroken.ogf"),
        texture_page("Fire", "Fire.ogf", elements=2, version=6),
    ])
    extra = texture_page("lava", "LavaNew.ogf")
    d3 = [("Table.gam", table), ("CEDGrid1.ogf", grid),
          ("MatcenLight.oaf", oaf([ogf(2, 2, [0xF00F, 0x0F0F, 0x00FF, 0x8000], kind=121, name="frame0"),
                                   ogf(2, 2, [0] * 4, kind=121, name="frame1")])),
          ("Sand.ogf", ogf(2, 2, [0x001F] * 4, kind=127)),
          ("Glass.ogf", ogf(2, 1, [0x7C00, 0x83E0], kind=122)),
          ("GlassBroken.ogf", ogf(1, 1, [0xFFFF], kind=124)),
          ("Lava.ogf", ogf(1, 1, [0xF800])), ("Fire.ogf", ogf(1, 1, [0x07FF]))]
    write(folder, {
        "d3.hog": hog(d3),
        "merc.hog": hog([("Merc.ogf", ogf(1, 1, [0]))]),
        "extra13.hog": hog([("extra.gam", extra), ("LavaNew.ogf", ogf(2, 2, [0xFFE0] * 4))]),
        "Fire.ogf": ogf(1, 2, [0xF81F, 0x001F]),
    })
    return ["CED Grid1", "Matcen Lightning", "Glass", "Glass Broken", "lava", "Fire"]
