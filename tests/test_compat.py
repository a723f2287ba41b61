"""What the add-on does differently on each Blender release line, tested for
every line without those releases.

Plain Python: runs with python3 alone, no Blender.
"""
import types
import unittest

from plain_addon import addon_module

compat = addon_module("compat")


class Mesh:
    """Stands in for a mesh: the old API fills each loop's normal only once
    asked to; the new one has corner_normals. Each gives other normals, so
    that which one was read shows."""

    def __init__(self, old_api, new_api):
        self.loops = [types.SimpleNamespace(normal=None), types.SimpleNamespace(normal=None)]
        if old_api:
            self.calc_normals_split = self.calc
        if new_api:
            self.corner_normals = [types.SimpleNamespace(vector=(0.0, 0.0, 1.0)),
                                   types.SimpleNamespace(vector=(0.0, 1.0, 0.0))]

    def calc(self):
        self.loops[0].normal = (1.0, 0.0, 0.0)
        self.loops[1].normal = (-1.0, 0.0, 0.0)


OLD = [(1.0, 0.0, 0.0), (-1.0, 0.0, 0.0)]
NEW = [(0.0, 0.0, 1.0), (0.0, 1.0, 0.0)]


class CornerNormals(unittest.TestCase):
    def test_each_release_line_reads_the_normals_its_blender_has(self):
        # Up to 4.0 a mesh has only calc_normals_split; from 4.1 on only corner_normals.
        cases = [((3, 0, 0), True, False, OLD), ((3, 6, 5), True, False, OLD), ((4, 0, 2), True, False, OLD),
                 ((4, 1, 0), False, True, NEW), ((4, 1, 1), False, True, NEW), ((4, 2, 0), False, True, NEW),
                 ((5, 2, 2), False, True, NEW)]
        for version, old_api, new_api, normals in cases:
            with self.subTest(version=version):
                self.assertEqual(compat.corner_normals(Mesh(old_api, new_api), version), normals)


class ShowAlpha(unittest.TestCase):
    def test_each_release_line_lets_transparent_pixels_show(self):
        # From 4.2, EEVEE dithers (surface_render_method); before, it clips.
        new = types.SimpleNamespace(surface_render_method='BLENDED', blend_method='OPAQUE')
        compat.show_alpha(new)
        self.assertEqual((new.surface_render_method, new.blend_method), ('DITHERED', 'OPAQUE'))
        old = types.SimpleNamespace(blend_method='OPAQUE')
        compat.show_alpha(old)
        self.assertEqual(old.blend_method, 'CLIP')


class UserFolder(unittest.TestCase):
    def test_an_extension_has_a_user_folder_of_its_own_from_4_3(self):
        cases = [((3, 6, 0), "bl_ext.user_default.io_export_tovrek", False),
                 ((4, 2, 3), "bl_ext.user_default.io_export_tovrek", False),
                 ((4, 3, 0), "bl_ext.user_default.io_export_tovrek", True),
                 ((5, 2, 2), "bl_ext.user_default.io_export_tovrek", True),
                 ((4, 3, 0), "io_export_tovrek", False)]
        for version, package, own in cases:
            with self.subTest(version=version, package=package):
                self.assertEqual(compat.extension_user_folder(version, package), own)


if __name__ == "__main__":
    unittest.main()
