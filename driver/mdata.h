// The mesh record: what the mesh text reader hands to the room file writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mvertex {
    float x, y, z;
};

// A texture coordinate: 1.0 is one whole texture, from its top left corner.
struct muv {
    float u, v;
};

struct mface {
    int32_t num_verts; // corner count, at least 1 once the reader has accepted the face
    int32_t first;     // where the face's indices start in tagmdata::face_verts: where the face before ends
};

typedef struct tagmdata {
    int32_t numverts = 0;
    int32_t numfaces = 0;
    int32_t maxnumvertsinface = 0; // the largest corner count: the limit warnings read it, the layout does not

    std::vector<mvertex> verts;   // numverts positions, in file order
    std::vector<mface> faces;     // numfaces faces, in file order
    std::vector<mvertex> normals; // numverts normals; informational, never written

    // The corner indices of all faces, face after face, as the text gives them:
    // one flat array holds faces of any corner count without a heap block per
    // face. The reader takes no index beyond MAX_ROOM_INDEX, the largest the
    // level editor reads, unless the vertices are to be welded first.
    std::vector<int32_t> face_verts;

    // With the textures read, the room file gets a texture chunk.
    bool textured = false;
    std::vector<std::string> textures;  // each texture's name once, in order of first use by the faces
    std::vector<int16_t> face_textures; // each face's texture, as its place in `textures`
    std::vector<muv> uvs;               // each vertex's u, v, as the text numbers the vertices; empty
                                        // where the mesh has no texture coordinates

    // Once welded: the room vertex of each vertex the text numbers, which
    // face_verts and uvs go on naming; numverts and verts are then the room's.
    std::vector<int32_t> room_vertex;
} mdata;
