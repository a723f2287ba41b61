// A room file read back the way the level editor's loader reads it, with
// every chunk length checked: the writer's twin, for the tests and the fuzz
// target to hold what was written against what the editor will see. Its own
// twin is the Blender add-on's roomfile.py, which reads every version of the
// layout that the loader reads, to bring a room back into Blender; this one
// holds tovrek's rooms to the one layout tovrek writes.
#pragma once

#include "driver/mdata.h"
#include "driver/limits.h"
#include "room/room.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// A room file read back as the level editor reads it, with every chunk length
// checked against the bytes that the chunk really holds. Without a texture
// chunk, every face's texture must be 0 and every corner's u, v (1, 1); with
// one, it must come before the faces, and every face's texture must be one of
// its names.
struct RoomRead {
    bool ok = false;
    std::string why;
    std::vector<mvertex> verts;
    std::vector<std::vector<int>> faces;
    bool textured = false;                // the file has a texture chunk
    std::vector<std::string> textures;    // its names
    std::vector<int> face_textures;       // each face's texture field
    std::vector<std::vector<muv>> uvs;    // each face's corners' u, v
};

inline RoomRead readRoom(const Bytes& b)
{
    RoomRead r;
    size_t at = 0;
    auto need = [&](size_t n) { return at + n <= b.size(); };
    auto u8 = [&]() { return b[at++]; };
    auto i16 = [&]() { int16_t v = int16_t(b[at] | (b[at + 1] << 8)); at += 2; return v; };
    auto i32 = [&]() {
        uint32_t v = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
        at += 4;
        return int32_t(v);
    };
    auto f32 = [&]() { uint32_t v = uint32_t(i32()); float f; std::memcpy(&f, &v, 4); return f; };
    auto bad = [&](const char* why) { r.why = why; return r; };

    int32_t nv = 0, nf = 0;
    for (;;) {
        if (!need(ROOM_CHUNK_HEAD))
            return bad("truncated chunk header");
        int32_t tag = i32(), len = i32();
        if (tag == ROOM_END_CHUNK) {
            if (len != ROOM_END_VALUE || at != b.size())
                return bad("end chunk wrong or not last");
            r.ok = true;
            return r;
        }
        size_t start = at;
        if (tag == ROOM_HEADER_CHUNK) {
            if (!need(ROOM_HEADER_BYTES))
                return bad("truncated header");
            if (i32() != ROOMFILE_VERSION)
                return bad("version");
            nv = i32();
            nf = i32();
        } else if (tag == ROOM_VERTEX_CHUNK) {
            if (nv < 0 || !need(size_t(nv) * ROOM_VERTEX_BYTES))
                return bad("truncated vertices");
            for (int32_t i = 0; i < nv; ++i) {
                mvertex v;
                v.x = f32(); v.y = f32(); v.z = f32();
                r.verts.push_back(v);
            }
        } else if (tag == ROOM_TEXTURE_CHUNK) {
            if (r.textured || !r.faces.empty() || !need(ROOM_TEXTURE_COUNT_BYTES))
                return bad("texture chunk twice, after the faces, or truncated");
            r.textured = true;
            int32_t count = i32();
            for (int32_t i = 0; i < count; ++i) {
                size_t nul = at;
                while (nul < b.size() && b[nul] != 0)
                    ++nul;
                if (nul == b.size() || nul - at > size_t(MAX_TEXTURE_NAME))
                    return bad("texture name unterminated or longer than the editor keeps");
                r.textures.emplace_back(b.begin() + long(at), b.begin() + long(nul));
                at = nul + 1;
            }
        } else if (tag == ROOM_FACES_CHUNK) {
            for (int32_t i = 0; i < nf; ++i) {
                if (!need(ROOM_FACE_HEAD))
                    return bad("truncated face");
                if (u8() != LIGHT_MULTIPLE_DEFAULT)
                    return bad("light multiple");
                int32_t n = i32();
                if (f32() != 0 || f32() != 0 || f32() != 0)
                    return bad("face fields");
                int texture = i16();
                if (r.textured ? texture < 0 || size_t(texture) >= r.textures.size() : texture != 0)
                    return bad("face texture");
                if (n < 0 || !need(size_t(n) * ROOM_CORNER_BYTES))
                    return bad("truncated corners");
                std::vector<int> face;
                std::vector<muv> uvs;
                for (int32_t t = 0; t < n; ++t) {
                    face.push_back(i16());
                    float c[7];
                    for (float& f : c)
                        f = f32();
                    if (c[2] != 0 || c[3] != 0 || c[4] != 0 || c[5] != 0 || c[6] != 1 ||
                        (!r.textured && (c[0] != 1 || c[1] != 1)))
                        return bad("corner fields");
                    uvs.push_back(muv{c[0], c[1]});
                }
                r.faces.push_back(face);
                r.face_textures.push_back(texture);
                r.uvs.push_back(uvs);
            }
        } else {
            return bad("unknown chunk");
        }
        if (at - start != size_t(len))
            return bad("chunk length differs from its content");
    }
}

