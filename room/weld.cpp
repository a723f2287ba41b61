#include "room/weld.h"

#include "driver/limits.h"
#include "room/room.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// A position as its three floats' bits, -0.0 taken as 0.0.
struct Position {
    uint32_t x, y, z;
    bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
};

uint32_t bits(float f)
{
    f += 0.0f; // -0.0 + 0.0 is 0.0
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

struct PositionHash {
    size_t operator()(const Position& p) const
    {
        uint64_t h = (uint64_t(p.x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(p.y) * 0xC2B2AE3D27D4EB4Full) ^
                     (uint64_t(p.z) * 0x165667B19E3779F9ull);
        return size_t(h ^ (h >> 29));
    }
};

} // namespace

bool Weld(mdata* md, std::string& why)
{
    const size_t n = md->verts.size();
    // Each vertex's first twin: itself, or the first vertex at its position.
    std::vector<int32_t> first(n);
    std::unordered_map<Position, int32_t, PositionHash> seen;
    seen.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const mvertex& v = md->verts[i];
        first[i] = seen.emplace(Position{bits(v.x), bits(v.y), bits(v.z)}, int32_t(i)).first->second;
    }

    // The vertices that stay: first twins that some face uses, in their order.
    // In the same pass, the faces that will name one vertex twice in a row:
    // two corners become one vertex exactly when they have one first twin.
    // The level editor reports such a face as one with a duplicate point.
    std::vector<int32_t> place(n, -1), repeating;
    for (size_t i = 0; i < md->faces.size(); ++i) {
        const int32_t* corners = md->face_verts.data() + md->faces[i].first;
        int32_t count = md->faces[i].num_verts;
        bool repeats = false;
        for (int32_t t = 0; t < count; ++t) {
            int32_t twin = first[size_t(corners[t])];
            place[size_t(twin)] = 0;
            repeats |= count > 1 && twin == first[size_t(corners[t + 1 < count ? t + 1 : 0])];
        }
        if (repeats)
            repeating.push_back(int32_t(i));
    }
    std::vector<mvertex> verts, normals;
    for (size_t i = 0; i < n; ++i)
        if (place[i] == 0) {
            place[i] = int32_t(verts.size());
            verts.push_back(md->verts[i]);
            normals.push_back(i < md->normals.size() ? md->normals[i] : mvertex{0, 0, 0});
        }
    std::printf("Welded %d vertices into %d\n", md->numverts, int32_t(verts.size()));
    if (verts.size() > size_t(MAX_ROOM_INDEX) + 1) {
        why = "after welding, the room has " + std::to_string(verts.size()) + " vertices; a room file holds at most " +
              std::to_string(MAX_ROOM_INDEX + 1);
        return false;
    }
    // The faces keep naming the text's vertices, and with them their u, v;
    // the map gives each one's place in the room.
    std::vector<int32_t> room_vertex = std::move(first);
    for (int32_t& vertex : room_vertex)
        vertex = place[size_t(vertex)];
    md->room_vertex = std::move(room_vertex);
    md->verts = std::move(verts);
    md->normals = std::move(normals);
    md->numverts = int32_t(md->verts.size());

    if (!repeating.empty()) {
        std::string faces;
        for (size_t k = 0; k < repeating.size() && k < 5; ++k)
            faces += (k ? ", " : "") + std::to_string(repeating[k]);
        if (repeating.size() > 5)
            faces += ", ...";
        std::string which = repeating.size() == 1 ? "face " + faces + " names"
                                                  : std::to_string(repeating.size()) + " faces name";
        if (repeating.size() > 1)
            faces = " (faces " + faces + ")";
        else
            faces.clear();
        Warn("after welding, %s one vertex twice in a row%s; the level editor's Verify Room reports such a face as a "
             "duplicate face point.",
             which.c_str(), faces.c_str());
    }
    return true;
}
