// The mesh block walked from landmark to landmark: its vertex count and
// vertices, its face count and faces, and its normals; the texture blocks
// after them are textures.cpp's.
#include "xmesh/xmesh.h"

#include "driver/limits.h"
#include "xmesh/cursor.h"
#include "xmesh/linescan.h"
#include "xmesh/textures.h"

#include <algorithm>
#include <cstdio>

using namespace xmesh;

namespace {

// Reads "x; y; z;". Returns what was expected and not found, or nullptr.
const char* readVector(stelle& at, mvertex& v)
{
    float* xyz[3] = {&v.x, &v.y, &v.z};
    static const char* const number[3] = {"the x coordinate", "the y coordinate", "the z coordinate"};
    static const char* const semicolon[3] = {"';' after the x coordinate", "';' after the y coordinate",
                                             "';' after the z coordinate"};
    for (int k = 0; k < 3; ++k) {
        if (!readFloat(at, *xyz[k]))
            return number[k];
        if (!expect(at, ';'))
            return semicolon[k];
    }
    return nullptr;
}

bool detectNumVerts(stelle& at, int32_t& numverts, ReadError* err)
{
    // The first digit after the marker starts the count, whatever stands before it.
    digitSkip(at);
    if (at.p == at.end)
        return refuse(err, at, "expected the vertex count after \"Mesh {\", found the end of the file");
    if (at.p[-1] == '-')
        return refuse(err, at, "the vertex count is negative");
    if (!readCount(at, numverts, "vertex count", 6, err))
        return false;
    std::printf("Found %d vertices\n", numverts);
    return true;
}

bool readVertices(stelle& at, mdata* md, ReadError* err)
{
    md->verts.resize(size_t(md->numverts));
    if (md->numverts == 0)
        emptyList(at);
    for (int32_t i = 0; i < md->numverts; ++i) {
        if (const char* missing = readVector(at, md->verts[i]))
            return refuse(err, at, "vertex %d: expected %s, found %s", i, missing, found(at).c_str());
        if (!listSeparator(at, i, md->numverts, ListName{"the vertex list", -1, "vertex", "vertices"}, err))
            return false;
    }
    return true;
}

bool detectnumfaces(stelle& at, int32_t& numfaces, ReadError* err)
{
    if (!readCount(at, numfaces, "face count", 4, err))
        return false;
    std::printf("Found %d faces\n", numfaces);
    return true;
}


bool readFaces(stelle& at, mdata* md, bool weld, ReadError* err)
{
    // Faces are appended, so that no pass clears the array first. Room for
    // four corners a face, but never more than the rest of the text could
    // hold: an index takes at least two characters.
    md->faces.reserve(size_t(md->numfaces));
    md->face_verts.reserve(std::min(size_t(md->numfaces) * 4, size_t(at.end - at.p) / 2));
    // The scan takes only indices that need no message: in range and, without
    // welding, within what the editor reads.
    const int32_t limit = weld ? md->numverts : std::min(md->numverts, MAX_ROOM_INDEX + 1);
    for (int32_t i = 0; i < md->numfaces; ++i) {
        if (at.scans && (i = commonFaces(at, md, i, limit)) == md->numfaces)
            break;
        mface face{0, 0};
        Num r = readInt(at, face.num_verts);
        if (r == Num::none)
            return refuse(err, at, "face %d: expected the corner count, found %s", i, found(at).c_str());
        if (r == Num::too_large || tooMany(at, face.num_verts, 2))
            return refuse(err, at, "face %d: the corner count is larger than the rest of the file could hold", i);
        if (face.num_verts < 1)
            return refuse(err, at, "face %d: the corner count is %d; a face needs at least one corner", i,
                          face.num_verts);
        if (face.num_verts > MAX_ROOM_CORNERS)
            return refuse(err, at, "face %d: the corner count is %d; the level editor reads at most %d corners a face",
                          i, face.num_verts, MAX_ROOM_CORNERS);
        if (!expect(at, ';'))
            return refuse(err, at, "face %d: expected ';' after the corner count, found %s", i, found(at).c_str());
        if (md->face_verts.size() > size_t(INT32_MAX - face.num_verts))
            return refuse(err, at, "face %d: the mesh has more corners than a room file can hold", i);

        face.first = int32_t(md->face_verts.size());
        const ListName indices{"the index list", i, "index", "indices"};
        for (int32_t t = 0; t < face.num_verts; ++t) {
            int32_t index = 0;
            if (readInt(at, index) != Num::ok)
                return refuse(err, at, "face %d: expected vertex index %d of %d, found %s", i, t, face.num_verts,
                              found(at).c_str());
            if (index < 0 || index >= md->numverts)
                return refuse(err, at, "face %d: vertex index %d is out of range; the mesh has %d vertices", i, index,
                              md->numverts);
            // Welding may yet bring the index down to what the editor reads.
            if (index > MAX_ROOM_INDEX && !weld)
                return refuse(err, at, "face %d: vertex index %d is above %d, the largest the level editor can read",
                              i, index, MAX_ROOM_INDEX);
            md->face_verts.push_back(index);
            if (!listSeparator(at, t, face.num_verts, indices, err))
                return false;
        }
        md->faces.push_back(face);
        if (!listSeparator(at, i, md->numfaces, ListName{"the face list", -1, "face", "faces"}, err))
            return false;
    }
    return true;
}

// Normals never reach the room file, so whatever cannot be read is left zero
// instead of stopping the conversion. The search starts after the face list:
// a template declaration of the same name stands ahead of the mesh.
void readNormals(stelle& at, mdata* md)
{
    md->normals.assign(size_t(md->numverts), mvertex{0, 0, 0});
    if (!find(at, "MeshNormals {"))
        return;
    advance(at, std::string_view("MeshNormals {").size());

    int32_t count = 0;
    if (readInt(at, count) != Num::ok || !expect(at, ';'))
        return;
    count = std::min(count, md->numverts);
    for (int32_t i = 0; i < count; ++i) {
        mvertex normal;
        if (readVector(at, normal))
            return;
        md->normals[i] = normal;
        char sep = peek(at);
        if (sep != ',' && sep != ';')
            return;
        ++at.p;
    }
}

} // namespace

int32_t detectmaxnumvertsinface(const mdata* md)
{
    int32_t most = 0;
    for (const mface& face : md->faces)
        most = std::max(most, face.num_verts);
    return most;
}

bool DateiLesen(mdata* md, std::string_view puf, ReadError* err, const ReadOptions& options)
{
    *md = mdata();
    const stelle text{puf.data(), puf.data(), puf.data() + puf.size(), !options.test_without_scans};
    stelle at = text;
    if (!find(at, MESH_MARKER))
        return refuse(err, at, "expected a mesh: \"Mesh {\" at the start of a line");
    const char* mesh = at.p;
    advance(at, MESH_MARKER.size());

    if (!detectNumVerts(at, md->numverts, err) || !readVertices(at, md, err))
        return false;
    if (!detectnumfaces(at, md->numfaces, err) || !readFaces(at, md, options.weld, err))
        return false;
    md->maxnumvertsinface = detectmaxnumvertsinface(md);
    if (options.textures && !readTextures(at, text, mesh, md, err))
        return false;
    readNormals(at, md);
    return true;
}
