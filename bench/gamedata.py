#!/usr/bin/env python3
"""Times the add-on's reading of a game folder the size of a retail install's:
the archives' indexes and the texture table, a 128 x 128 bitmap decoded, and
the search field's matching of the textures' names as a user types.

  python3 bench/gamedata.py [RUNS]   RUNS runs of each (default 9); medians are printed

Not a test: CI does not run it and nothing here asserts a time. The folder is
written from the formats into a temporary folder; no game data is used.
"""
import os
import random
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests"), os.path.join(HERE, "..", "tests", "blender")]
import gamefiles  # noqa: E402
from plain_addon import addon_module  # noqa: E402
from timing import median_time  # noqa: E402

gamedata = addon_module("gamedata")
ogf = addon_module("ogf")

# A retail install's table holds some 2600 textures among some 3000 pages of
# sounds, doors, ships, weapons and generic objects; its d3.hog some 3000 files.
TEXTURES, OTHERS, FILES = 2600, 3000, 3000


def bitmap_128(seed=7):
    """A 128 x 128 wall texture: runs of a few pixels of many colours, as the game's bitmaps have them."""
    rng = random.Random(seed)
    pixels = []
    while len(pixels) < 128 * 128:
        pixels += [rng.randrange(65536)] * min(rng.choice((1, 1, 2, 3, 5, 8)), 128 * 128 - len(pixels))
    return gamefiles.ogf(128, 128, pixels, kind=123, mips=5)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    folder = tempfile.mkdtemp(prefix="tovrek-bench-game-")
    try:
        rng = random.Random(1)
        pages = [gamefiles.texture_page("Texture %04d" % k, "tex%04d.ogf" % k,
                                        flags=gamefiles.TF_MINE if k % 3 else gamefiles.TF_TERRAIN)
                 for k in range(TEXTURES)]
        pages += [gamefiles.page(rng.choice((2, 5, 6, 7, 10)), bytes(rng.randrange(100, 1200))) for _ in range(OTHERS)]
        rng.shuffle(pages)
        table = b"".join(pages)
        files = [("Table.gam", table)] + [("file%04d.ogf" % k, b"x") for k in range(FILES)]
        gamefiles.write(folder, {"d3.hog": gamefiles.hog(files), "extra13.hog": gamefiles.hog(files[1:500])})

        t_folder = median_time(runs, lambda: gamedata.game(folder, again=True))
        game = gamedata.game(folder)
        names = [t.name for t in game.textures.for_rooms()]
        data = bitmap_128()
        t_bitmap = median_time(runs, lambda: ogf.decode(data, "bench.ogf"))
        ogf._PIXELS[123].clear()
        t_first = median_time(1, lambda: ogf.decode(data, "bench.ogf"))
        typed = "texture 1"
        t_search = max(median_time(runs, lambda: gamedata.matching(names, typed[:n])) for n in range(1, len(typed) + 1))
    finally:
        shutil.rmtree(folder)

    print("Game folder: %d textures (%d for rooms) among %d table pages, %.1f MB of table, %d files in d3.hog"
          % (TEXTURES, len(names), TEXTURES + OTHERS, len(table) / 1e6, FILES + 1))
    print("  read whole (archives, table, texture list): %.1f ms (goal: well under a second)" % (t_folder * 1e3))
    print("  a 128 x 128 bitmap decoded: %.2f ms, %.2f ms the first time (goal: milliseconds)"
          % (t_bitmap * 1e3, t_first * 1e3))
    print("  the search matching all %d names, at its slowest keystroke: %.2f ms (goal: as you type)"
          % (len(names), t_search * 1e3))


if __name__ == "__main__":
    main()
