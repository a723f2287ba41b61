# Shared by the Blender tests: the add-on installed from its zip and its
# modules, scenes built in a fixed order, the export's options, room files read
# back the way the level editor reads them, and the run of the tests asked for.
import importlib
import os
import struct
import subprocess
import sys
import unittest

import bpy

# What tests/blender/run passes: the add-on's zip, tovrek, a folder to work
# in, and the names of the tests to run (none: all of them).
ZIP, TOVREK, WORK = sys.argv[sys.argv.index("--") + 1:][:3]
ONLY = sys.argv[sys.argv.index("--") + 4:]


# A test script that sets AS_USERS_DO = True before it imports this module
# has the add-on installed from the command line, as `blender --command
# extension install-file` installs it, and finds its own tovrek: no path is set.
AS_USERS_DO = getattr(sys.modules.get("__main__"), "AS_USERS_DO", False)


def install_addon():
    """Installs the zip as the README tells users to; returns the add-on's module.

    Blender 4.2 and later take it as an extension, whose module lives under
    bl_ext; older releases as a legacy add-on of its own name.
    """
    if bpy.app.version >= (4, 2, 0):
        name = "bl_ext.user_default.io_export_tovrek"
        if AS_USERS_DO:
            done = subprocess.run([bpy.app.binary_path, "--factory-startup", "--command", "extension",
                                   "install-file", "--repo", "user_default", "--enable", ZIP],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            assert done.returncode == 0, done.stdout
            result = bpy.ops.preferences.addon_enable(module=name)
        else:
            result = bpy.ops.extensions.package_install_files(filepath=ZIP, repo="user_default",
                                                              enable_on_install=True)
        assert result == {'FINISHED'}, result
    else:
        bpy.ops.preferences.addon_install(filepath=ZIP)
        bpy.ops.preferences.addon_enable(module="io_export_tovrek")
        name = "io_export_tovrek"
    if not AS_USERS_DO:
        bpy.context.preferences.addons[name].preferences.tovrek_path = TOVREK
    return importlib.import_module(name)


ADDON = install_addon()
export_x, x_layout, tovrek_model, room_check, report, room_panel, limits, errors = (
    importlib.import_module(ADDON.__name__ + "." + name)
    for name in ("export_x", "x_layout", "tovrek_model", "room_check", "report", "room_panel", "limits", "errors"))


def export_options(**options):
    """The export's options as its operator hands them on: the defaults its
    properties state, with `options` instead where given."""
    props = bpy.ops.export_scene.tovrek_x.get_rna_type().properties
    for prop in props:
        if prop.identifier not in ("rna_type", "filepath", "filter_glob", "check_existing"):
            options.setdefault(prop.identifier, prop.default)
    return options


def export_settings(**options):
    """Sets the export's options as it last ran, by which the Descent 3 Room
    panel checks: `options`, and the defaults for the rest."""
    last = bpy.context.window_manager.operator_properties_last("export_scene.tovrek_x")
    for name, value in export_options(**options).items():
        setattr(last, name, value)


def gathered(obj, **options):
    """The XMesh and XRoom that the export writes for `obj`, its options as export_options gives them."""
    o = export_options(**options)
    mesh = export_x.gather(obj, bpy.context.evaluated_depsgraph_get(), use_modifiers=o["use_modifiers"],
                           use_transform=o["use_transform"])
    return mesh, x_layout.prepare(mesh, use_shared_vertices=o["use_shared_vertices"], axes=o["axes"],
                                  use_flip_z=o["use_flip_z"], global_scale=o["global_scale"],
                                  use_textures=o["use_textures"])


def save(name, **options):
    """export_x.save into the work folder's `name`, as the operator calls it; returns the reports."""
    options.setdefault("tovrek_path", TOVREK)
    options.setdefault("game_folder", "")
    return export_x.save(bpy.context, work_path(name), **export_options(**options))


def empty_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)
    for mat in list(bpy.data.materials):
        bpy.data.materials.remove(mat)
    for image in list(bpy.data.images):
        bpy.data.images.remove(image)


def fresh_start():
    """An empty scene, and no .x or room file left in the work folder."""
    empty_scene()
    for name in os.listdir(WORK):
        if name.endswith((".x", ".orf")):
            os.remove(os.path.join(WORK, name))


def mesh_object(name, verts, faces, materials=(), face_materials=None, uvs=None):
    """A mesh object in the scene, selected and active, made exactly as stated."""
    me = bpy.data.meshes.new(name)
    me.from_pydata(verts, [], faces)
    for mat in materials:
        me.materials.append(mat)
    if face_materials:
        for poly, index in zip(me.polygons, face_materials):
            poly.material_index = index
    if uvs:
        layer = me.uv_layers.new(name="UVMap")
        for loop, uv in zip(layer.data, uvs):
            loop.uv = uv
    me.update()
    obj = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(obj)
    select_only(obj)
    return obj


def select_only(obj):
    """Selects `obj` alone and makes it the active object."""
    # The view layer lists a newly linked object only after an update.
    bpy.context.view_layer.update()
    for other in bpy.context.view_layer.objects:
        other.select_set(other == obj)
    bpy.context.view_layer.objects.active = obj


def cube_object(name="Cube", materials=()):
    verts = [(1, 1, -1), (1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, 1), (1, -1, 1), (-1, -1, 1), (-1, 1, 1)]
    faces = [(0, 1, 2, 3), (4, 7, 6, 5), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (4, 0, 3, 7)]
    return mesh_object(name, verts, faces, materials)


def read_room(path):
    """(vertices, faces) of a room file, every chunk length checked."""
    return read_room_whole(path)[:2]


def read_textures(path):
    """(texture names, each face's texture, each face's corners' (u, v)) of a
    room file; the names are None where it has no texture chunk."""
    return read_room_whole(path)[2:]


def read_room_whole(path):
    """(vertices, faces, texture names or None, face textures, corner u, v) of
    a room file, every chunk length checked."""
    with open(path, "rb") as f:
        data = f.read()
    at = 0

    def take(fmt):
        nonlocal at
        values = struct.unpack_from("<" + fmt, data, at)
        at += struct.calcsize("<" + fmt)
        return values

    verts, faces, counts, names, face_textures, uvs = [], [], (0, 0), None, [], []
    while True:
        tag, length = take("ii")
        if tag == 3:
            assert length == 4 and at == len(data), "end chunk"
            return verts, faces, names, face_textures, uvs
        start = at
        if tag == 5:
            version, nv, nf = take("iii")
            assert version == 4
            counts = (nv, nf)
        elif tag == 1:
            verts = [take("fff") for _ in range(counts[0])]
        elif tag == 4:
            assert names is None and not faces, "one texture chunk, before the faces"
            names = []
            for _ in range(take("i")[0]):
                end = data.index(b"\0", at)
                names.append(data[at:end].decode("utf-8", "replace"))
                at = end + 1
        elif tag == 2:
            for _ in range(counts[1]):
                light, n = take("Bi")
                assert light == 4
                texture = take("fffh")[3]
                assert texture == 0 if names is None else 0 <= texture < len(names), "face texture"
                face, corners = [], []
                for _ in range(n):
                    face.append(take("h")[0])
                    u, v, *rest = take("fffffff")
                    assert rest == [0, 0, 0, 0, 1] and (names is not None or (u, v) == (1, 1)), "corner"
                    corners.append((u, v))
                faces.append(face)
                face_textures.append(texture)
                uvs.append(corners)
        else:
            raise AssertionError("unknown chunk %d" % tag)
        assert at - start == length, "chunk %d length" % tag


def run_tests(*cases):
    """Runs the tests of these TestCase classes, or those of them that ONLY names."""
    suite = unittest.TestSuite()
    named = set()
    for case in cases:
        for test in unittest.defaultTestLoader.loadTestsFromTestCase(case):
            method = test.id().rsplit(".", 1)[1]
            names = {case.__name__, case.__name__ + "." + method, method}
            if not ONLY or names & set(ONLY):
                suite.addTest(test)
                named |= names
    unknown = set(ONLY) - named
    if unknown:
        print("No such test: " + ", ".join(sorted(unknown)))
        raise SystemExit(1)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        raise SystemExit(1)


def work_path(name):
    return os.path.join(WORK, name)
