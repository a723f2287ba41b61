# Descent 3's HOG2 archives, read as the game reads them: a header, an index
# of files sorted by name with case ignored, and the files' bytes back to
# back. Only the index is read when an archive is opened; a file's bytes are
# read when asked for. Plain Python.

import os
import struct

from .errors import TovrekError

MAGIC = b"HOG2"
INDEX_START = 68  # the header's 68 bytes, of which 56 are unused
ENTRY = struct.Struct("<36sIII")  # name, flags, length, timestamp
NAME_BYTES = 36


def fold(name):
    """A name as the game compares names: bytes, ASCII letters lower-cased."""
    return name.lower() if isinstance(name, bytes) else name.encode("latin-1", "replace").lower()


class Hog:
    """An open HOG archive: its path and, for each file it holds, where its
    bytes stand."""

    def __init__(self, path, files):
        self.path = path
        self.name = os.path.basename(path)
        self.files = files  # folded name -> (name as stored, offset, length)

    def find(self, name):
        """The stored name, offset and length of the file `name`, or None."""
        return self.files.get(fold(name))

    def read(self, name):
        """The bytes of the file `name`, which the archive holds."""
        stored, offset, length = self.files[fold(name)]
        try:
            with open(self.path, "rb") as f:
                f.seek(offset)
                data = f.read(length)
        except OSError as e:
            raise TovrekError("%s: cannot read %s from it: %s" % (self.name, stored, e.strerror or e))
        if len(data) != length:
            raise TovrekError("%s: %s is cut short" % (self.name, stored))
        return data


def parse_index(data, size, name):
    """The files of an archive whose first bytes are `data` and whose whole
    size is `size`: folded name -> (name, offset, length). Refuses what the
    game would misread: another magic, no files, an index cut short, names
    without their NUL, an index out of order, or files past the end."""
    def bad(why):
        return TovrekError("%s: %s" % (name, why))

    if len(data) < 12 or data[:4] != MAGIC:
        raise bad("not a HOG archive (it does not begin with HOG2)")
    count, first = struct.unpack_from("<II", data, 4)
    if count == 0:
        raise bad("the archive holds no files")
    end = INDEX_START + ENTRY.size * count
    if len(data) < end:
        raise bad("its index of %d files is cut short" % count)
    if first < end:
        raise bad("its files start at byte %d, inside its index" % first)
    files = {}
    offset = first
    previous = None
    for k, (raw, _, length, _) in enumerate(ENTRY.iter_unpack(data[INDEX_START:end])):
        nul = raw.find(b"\0")
        if nul < 0:
            raise bad("the name of file %d has no end within its %d bytes" % (k, NAME_BYTES))
        stored = raw[:nul]
        key = fold(stored)
        if previous is not None and key <= previous:
            raise bad("its index is not in the order of the names, so the game cannot find %s"
                      % stored.decode("latin-1"))
        previous = key
        if offset + length > size:
            raise bad("%s runs past the end of the archive" % stored.decode("latin-1"))
        files[key] = (stored.decode("latin-1"), offset, length)
        offset += length
    return files


def open_hog(path):
    """The archive at `path`, its index read and checked."""
    name = os.path.basename(path)
    try:
        with open(path, "rb") as f:
            size = os.fstat(f.fileno()).st_size
            head = f.read(12)
            count = struct.unpack_from("<I", head, 4)[0] if len(head) == 12 and head[:4] == MAGIC else 0
            # No more than the file holds, whatever its header says.
            data = head + f.read(min(INDEX_START - 12 + ENTRY.size * count, size))
    except OSError as e:
        raise TovrekError("%s: cannot read it: %s" % (name, e.strerror or e))
    return Hog(path, parse_index(data, size, name))
