"""Meshes for the add-on's plain modules' tests, stated as the export gathers
them from Blender."""
from plain_addon import addon_module

x_layout = addon_module("x_layout")

UP = (0.0, 0.0, 1.0)


def xmesh(verts, faces, name="Tri", matrix=x_layout.IDENTITY, uvs=None, materials=()):
    """An XMesh as gather takes one from Blender, every normal pointing up."""
    return x_layout.XMesh(name=name, matrix=matrix, verts=list(verts), normals=[UP] * len(verts),
                          faces=[tuple(f) for f in faces], corner_normals=[UP] * sum(len(f) for f in faces),
                          uvs=uvs, materials=list(materials), face_materials=[0] * len(faces))


def room_of(mesh, use_shared_vertices=True, axes='DESCENT3', use_flip_z=True, global_scale=1.0, use_textures=False):
    return x_layout.prepare(mesh, use_shared_vertices=use_shared_vertices, axes=axes, use_flip_z=use_flip_z,
                            global_scale=global_scale, use_textures=use_textures)


def material(name):
    return x_layout.Material(name, (0.8, 0.8, 0.8), 0.5, (1.0, 1.0, 1.0))


# A square of two triangles whose corners at vertex 2 differ in UV (a seam),
# a vertex no face uses, and three material slots, the middle one empty: the
# first face shows the third slot's material, the second the empty slot.
SEAM = xmesh([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (5, 5, 5)], [(0, 1, 2), (0, 2, 3)],
             uvs=[(0, 0), (1, 0), (1, 1), (0, 0), (2, 1), (0, 1)],
             materials=[material("Stone Wall"), None, material("Matcen.Lightning")])._replace(face_materials=[2, 1])

def fan(corners):
    """One face of `corners` corners around a centre, in the xy plane."""
    return [(float(k), float(k % 7), 0.0) for k in range(corners)], [tuple(range(corners))]


def triangles(count, extra_verts=0):
    """`count` triangles over three vertices, and `extra_verts` more vertices."""
    return [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)] + [(2.0, 2.0, float(k)) for k in range(extra_verts)], \
        [(0, 1, 2)] * count
