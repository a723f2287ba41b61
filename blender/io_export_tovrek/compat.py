# What differs between the Blender releases the add-on runs on (3.0 to 5.x),
# each a choice by Blender's version, which is passed in, so that the choice
# is tested for every release line without those releases. Plain Python: it
# only reads the objects it is given.

# Blender 4.1 computes a mesh's corner normals itself, as corner_normals; the
# releases before it compute them on request into each loop's normal.
CORNER_NORMALS = (4, 1, 0)


def corner_normals(me, version):
    """Each loop's normal of the mesh `me`, in loop order, as (x, y, z)."""
    if version < CORNER_NORMALS:
        me.calc_normals_split()
        return [tuple(loop.normal) for loop in me.loops]
    return [tuple(n.vector) for n in me.corner_normals]


def show_alpha(material):
    """Lets the viewport and renders show the transparent pixels of the
    material's texture: EEVEE from 4.2 on by dithering them, whose setting
    the releases before it lack; they clip them."""
    if hasattr(material, "surface_render_method"):
        material.surface_render_method = 'DITHERED'
    else:
        material.blend_method = 'CLIP'


# From Blender 4.3 an extension has a user folder of its own
# (bpy.utils.extension_path_user); before, files go to Blender's user
# configuration folder.
EXTENSION_USER_FOLDER = (4, 3, 0)


def extension_user_folder(version, package):
    """True where the add-on's files of its own go to its extension user folder."""
    return version >= EXTENSION_USER_FOLDER and package.startswith("bl_ext.")
