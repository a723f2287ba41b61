# The .x text of Blender 2.4x's DirectX exporter, piece by piece: what the
# add-on's text is held against, in Blender and with python3 alone.

HEADER = """xof 0303txt 0032


template VertexDuplicationIndices {
 <b8d65549-d7c9-4995-89cf-53a9a8b031e3>
 DWORD nIndices;
 DWORD nOriginalVertices;
 array DWORD indices[nIndices];
}
template XSkinMeshHeader {
 <3cf169ce-ff7c-44ab-93c0-f78f62d172e2>
 WORD nMaxSkinWeightsPerVertex;
 WORD nMaxSkinWeightsPerFace;
 WORD nBones;
}
template SkinWeights {
 <6f0d123b-bad2-4167-a0d0-80224f25fabb>
 STRING transformNodeName;
 DWORD nWeights;
 array DWORD vertexIndices[nWeights];
 array FLOAT weights[nWeights];
 Matrix4x4 matrixOffset;
}

"""

ROOT_FLIPPED = """Frame RootFrame {

  FrameTransformMatrix {
    1.000000, 0.000000, 0.000000, 0.000000,
    0.000000, 1.000000, 0.000000, 0.000000,
    0.000000, 0.000000, -1.000000, 0.000000,
    0.000000, 0.000000, 0.000000, 1.000000;;
  }
"""

IDENTITY = """  FrameTransformMatrix {
    1.000000, 0.000000, 0.000000, 0.000000,
    0.000000, 1.000000, 0.000000, 0.000000,
    0.000000, 0.000000, 1.000000, 0.000000,
    0.000000, 0.000000, 0.000000, 1.000000;;
  }
"""

DEFAULT_MATERIAL = """  Material Material {
    0.800000; 0.800000; 0.800000;1.0;;
    0.500000;
    1.000000; 1.000000; 1.000000;;
    0.0; 0.0; 0.0;;
  }
"""

END = "}\n}\n}\n"

# The root frame without the mirror of z.
ROOT = ROOT_FLIPPED.replace("-1.000000", "1.000000")


def triangle_text(frame, vertex_lines, root):
    """A triangle's text, its face turned around as a mirror leaves it, with the default material."""
    return HEADER + root + "Frame Tri {\n\n" + frame + "Mesh {\n3;\n" + vertex_lines + """1;
3; 0, 2, 1;;
  MeshMaterialList {
    1;
    1;
    0;;
""" + DEFAULT_MATERIAL + """  }  //End of MeshMaterialList
  MeshNormals {
3;
0.000000; 0.000000; 1.000000;,
0.000000; 0.000000; 1.000000;,
0.000000; 0.000000; 1.000000;;
1;
3; 0, 2, 1;;
  }  //End of MeshNormals
""" + END


LOCAL_TRIANGLE = "0.000000; 0.000000; 0.000000;,\n1.000000; 0.000000; 0.000000;,\n0.000000; 1.000000; 0.000000;;\n"
