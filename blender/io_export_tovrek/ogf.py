# Descent 3's bitmaps, OGF, and its animations, OAF, decoded as the game
# decodes them: the largest mip level of a bitmap, the first frame of an
# animation, as rows of RGBA bytes, the top row first. Plain Python.

import struct
from collections import namedtuple

from .errors import TovrekError

# Image types, and the pixels each holds.
ARGB4444 = 121  # OUTRAGE_4444_COMPRESSED_MIPPED
ARGB1555 = 122  # OUTRAGE_1555_COMPRESSED_MIPPED
RGB565_NEW = 123  # OUTRAGE_NEW_COMPRESSED_MIPPED
RGB565_MIPPED = 124  # OUTRAGE_COMPRESSED_MIPPED
RGB565 = 127  # OUTRAGE_COMPRESSED_OGF
TYPES = {ARGB4444: "ARGB 4444", ARGB1555: "ARGB 1555", RGB565_NEW: "RGB 565", RGB565_MIPPED: "RGB 565",
         RGB565: "RGB 565"}

# A decoded bitmap: its size, its image type, and its rows of RGBA bytes, the
# top row first.
Bitmap = namedtuple("Bitmap", "width height type rows")


def _five(c):
    # A 5-bit channel as the game's renderer widens it: 255 c / 31, rounded down.
    return 255 * c // 31


def _rgba_1555(v):
    if not v & 0x8000:
        return b"\0\0\0\0"
    return bytes((_five((v >> 10) & 31), _five((v >> 5) & 31), _five(v & 31), 255))


def _rgba_565(v):
    # Loaded as 1555: pure green is transparent, anything else opaque with the
    # top five bits of each channel.
    if v == 0x07E0:
        return b"\0\0\0\0"
    return _rgba_1555(0x8000 | (v >> 11) << 10 | ((v >> 6) & 31) << 5 | (v & 31))


def _rgba_4444(v):
    return bytes((17 * ((v >> 8) & 15), 17 * ((v >> 4) & 15), 17 * (v & 15), 17 * (v >> 12)))


_CONVERT = {ARGB4444: _rgba_4444, ARGB1555: _rgba_1555, RGB565_NEW: _rgba_565, RGB565_MIPPED: _rgba_565,
            RGB565: _rgba_565}
_PIXELS = {kind: {} for kind in _CONVERT}  # each 16-bit pixel's RGBA bytes, once met


def _pixel(kind, v):
    known = _PIXELS[kind]
    rgba = known.get(v)
    if rgba is None:
        rgba = known[v] = _CONVERT[kind](v)
    return rgba


def decode(data, name, at=0):
    """The largest mip level of the OGF bitmap that starts at byte `at` of
    `data`, the file `name`, as a Bitmap; raises TovrekError, naming the file
    and what is wrong, where the game would show nothing or garbage."""
    def bad(why):
        return TovrekError("%s: %s" % (name, why))

    end = len(data)
    if end - at < 3:
        raise bad("it is cut short in its header")
    skip, colour_map, kind = data[at], data[at + 1], data[at + 2]
    if colour_map != 0:
        raise bad("it has a colour map, which the game does not read")
    if kind not in TYPES:
        raise bad("its image type is %d; the game shows bitmaps of the types 121 to 124 and 127" % kind)
    p = at + 3
    if kind in (ARGB4444, ARGB1555, RGB565_NEW):
        nul = data.find(b"\0", p)
        if nul < 0:
            raise bad("it is cut short in its header")
        p = nul + 1
    else:
        p += 35
    if kind != RGB565:
        p += 1  # the mip count: only the first level is shown
    p += 9
    if p + 6 > end:
        raise bad("it is cut short in its header")
    width, height, pixel_size, descriptor = struct.unpack_from("<HHBB", data, p)
    p += 6 + skip
    if pixel_size not in (24, 32):
        raise bad("its pixel size is %d; the game reads 24 or 32" % pixel_size)
    if descriptor & 15 not in (0, 8):
        raise bad("its image descriptor is %d, which the game does not read" % descriptor)
    if width == 0 or height == 0:
        raise bad("it is %d by %d pixels" % (width, height))
    pixels, left = [], width * height
    while left:
        if p >= end:
            raise bad("its pixels are cut short: %d of %d are missing" % (left, width * height))
        command = data[p]
        if command == 0 or 2 <= command <= 250:
            if p + 3 > end:
                raise bad("its pixels are cut short: %d of %d are missing" % (left, width * height))
            count = command or 1
            if count > left:
                raise bad("a run of %d pixels runs past the %d left in the bitmap" % (count, left))
            pixels.append(_pixel(kind, data[p + 1] | data[p + 2] << 8) * count)
            left -= count
            p += 3
        else:
            p += 1  # 1 and 251 to 255 stand for nothing; the game reads on
    image = b"".join(pixels)
    row = 4 * width
    return Bitmap(width, height, kind, [image[y * row:(y + 1) * row] for y in range(height)])


def decode_animation(data, name):
    """The first frame of the OAF animation `data`, the file `name`, as a Bitmap."""
    if not data:
        raise TovrekError("%s: the file is empty" % name)
    # The header, old or new: the frame count, and what the game does not use.
    if data[0] == 127:
        frames, start = (data[2] if len(data) > 2 else None), 7
    else:
        frames, start = data[0], 17
    if frames is None or len(data) < start:
        raise TovrekError("%s: it is cut short in its header" % name)
    if frames == 0:
        raise TovrekError("%s: the animation has no frames" % name)
    return decode(data, name + " (its first frame)", start)


def opaque(bitmap):
    """The bitmap as the game draws it on a wall: a mipped 4444 bitmap is
    uploaded with its alpha at 255."""
    if bitmap.type != ARGB4444:
        return bitmap
    rows = []
    for row in bitmap.rows:
        row = bytearray(row)
        row[3::4] = b"\xff" * (len(row) // 4)
        rows.append(bytes(row))
    return bitmap._replace(rows=rows)


def has_alpha(bitmap):
    """True when some pixel is not opaque."""
    return any(b"\xff" * (len(row) // 4) != row[3::4] for row in bitmap.rows)
