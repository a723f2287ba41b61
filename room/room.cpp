#include "room/room.h"

#include "driver/platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

// Writes the tag and a placeholder length; returns where the length goes.
static int32_t beginChunk(CFILE* file, int32_t tag)
{
    cf_WriteInt(file, tag);
    int32_t savepos = cftell(file);
    cf_WriteInt(file, -1);
    return savepos;
}

static void endChunk(CFILE* file, int32_t savepos)
{
    int32_t endpos = cftell(file);
    cfseek(file, savepos);
    cf_WriteInt(file, endpos - savepos - 4);
    cfseek(file, endpos);
}

static int64_t faceBytes(const mface& face)
{
    return ROOM_FACE_HEAD + ROOM_CORNER_BYTES * int64_t(face.num_verts > 0 ? face.num_verts : 0);
}

// A texture's name as the room file holds it: what the level editor keeps of it.
static std::string_view pageName(const std::string& name)
{
    return std::string_view(name).substr(0, size_t(MAX_TEXTURE_NAME));
}

int64_t RoomFileSize(const mdata* md)
{
    // The faces' corners stand one face after another, so the last face's
    // end is the count of them all.
    int64_t corners = md->faces.empty() ? 0 : int64_t(md->faces.back().first) + std::max(md->faces.back().num_verts, 0);
    int64_t size = ROOM_EMPTY_BYTES + ROOM_VERTEX_BYTES * int64_t(md->numverts) +
                   ROOM_FACE_HEAD * int64_t(md->faces.size()) + ROOM_CORNER_BYTES * corners;
    if (md->textured) {
        size += ROOM_CHUNK_HEAD + ROOM_TEXTURE_COUNT_BYTES;
        for (const std::string& name : md->textures)
            size += int64_t(pageName(name).size()) + 1;
    }
    return size;
}

void WriteRoom(CFILE* file, const mdata* md)
{
    int32_t savepos = beginChunk(file, ROOM_HEADER_CHUNK);
    cf_WriteInt(file, ROOMFILE_VERSION);
    cf_WriteInt(file, md->numverts);
    cf_WriteInt(file, md->numfaces);
    endChunk(file, savepos);

    savepos = beginChunk(file, ROOM_VERTEX_CHUNK);
    for (int32_t i = 0; i < md->numverts; ++i) {
        const mvertex& v = md->verts[size_t(i)];
        unsigned char* p = cf_reserve(file, ROOM_VERTEX_BYTES);
        cf_advance(file, cf_StoreFloat(cf_StoreFloat(cf_StoreFloat(p, v.x), v.y), v.z));
    }
    endChunk(file, savepos);

    // The editor looks each face's texture up by name while it reads the
    // faces, so the names come first.
    if (md->textured) {
        savepos = beginChunk(file, ROOM_TEXTURE_CHUNK);
        cf_WriteInt(file, int32_t(md->textures.size()));
        for (const std::string& name : md->textures) {
            std::string_view kept = pageName(name);
            unsigned char* p = cf_reserve(file, kept.size() + 1);
            std::memcpy(p, kept.data(), kept.size());
            cf_advance(file, cf_StoreByte(p + kept.size(), 0));
        }
        endChunk(file, savepos);
    }

    // Only the corner count, the indices and, for a textured room, the
    // texture and the u, v come from the mesh: the editor recomputes the
    // normal. Without texture coordinates, every corner is (1, 1).
    // Of a corner's bytes only its head, the index and the u, v, changes: the
    // rest is laid out once, and each face is one reservation of the window.
    unsigned char corner[ROOM_CORNER_BYTES];
    unsigned char* c = cf_StoreShort(corner, 0);
    for (float value : {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) // u, v, four unused, alpha: opaque
        c = cf_StoreFloat(c, value);
    // Where the faces name the text's vertices through the weld, or carry
    // their u, v, each text vertex's corner head (its index in the room, u, v)
    // is laid out once, for its corners to copy; a stride of 16 keeps each
    // head within one cache line.
    const bool copyHeads = !md->uvs.empty() || !md->room_vertex.empty();
    const size_t kHeadStride = 16;
    std::vector<unsigned char> cornerHeads;
    if (copyHeads) {
        size_t count = !md->room_vertex.empty() ? md->room_vertex.size() : md->uvs.size();
        cornerHeads.resize(kHeadStride * count);
        for (size_t v = 0; v < count; ++v) {
            muv uv = md->uvs.empty() ? muv{1.0f, 1.0f} : md->uvs[v];
            unsigned char* h = cf_StoreShort(cornerHeads.data() + kHeadStride * v,
                                             md->room_vertex.empty() ? int32_t(v) : md->room_vertex[v]);
            cf_StoreFloat(cf_StoreFloat(h, uv.u), uv.v);
        }
    }
    savepos = beginChunk(file, ROOM_FACES_CHUNK);
    for (int32_t i = 0; i < md->numfaces; ++i) {
        const mface& face = md->faces[size_t(i)];
        const int32_t corners = face.num_verts > 0 ? face.num_verts : 0;
        unsigned char* p = cf_reserve(file, size_t(faceBytes(face)));
        p = cf_StoreByte(p, LIGHT_MULTIPLE_DEFAULT);
        p = cf_StoreInt(p, face.num_verts);
        p = cf_StoreFloat(p, 0.0f);
        p = cf_StoreFloat(p, 0.0f);
        p = cf_StoreFloat(p, 0.0f);
        p = cf_StoreShort(p, md->textured ? md->face_textures[size_t(i)] : TEXTURE_DEFAULT);
        const int32_t* vertex = md->face_verts.data() + face.first;
        for (int32_t t = 0; t < corners; ++t, p += sizeof(corner)) {
            std::memcpy(p, corner, sizeof(corner));
            if (copyHeads)
                std::memcpy(p, cornerHeads.data() + kHeadStride * size_t(vertex[t]), ROOM_CORNER_HEAD);
            else
                cf_StoreShort(p, vertex[t]);
        }
        cf_advance(file, p);
    }
    endChunk(file, savepos);

    cf_WriteInt(file, ROOM_END_CHUNK);
    cf_WriteInt(file, ROOM_END_VALUE);
}

void Warn(const char* format, ...)
{
    std::printf("Warning: ");
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}

void WarnRoomLimits(const mdata* md)
{
    if (md->numverts == 0 || md->numfaces == 0)
        Warn(EMPTY_ROOM, md->numverts, md->numfaces);
    if (md->numverts > EDITOR_MAX_VERTS)
        Warn(TOO_MANY_VERTS, md->numverts, EDITOR_MAX_VERTS);
    if (md->numfaces > EDITOR_MAX_FACES)
        Warn(TOO_MANY_FACES, md->numfaces, EDITOR_MAX_FACES);
    if (md->maxnumvertsinface > EDITOR_MAX_CORNERS)
        Warn(TOO_MANY_CORNERS, md->maxnumvertsinface, EDITOR_MAX_CORNERS);
}

void WarnTextures(const mdata* md)
{
    for (const std::string& name : md->textures)
        if (name.size() > size_t(MAX_TEXTURE_NAME))
            Warn(LONG_TEXTURE_NAME, name.c_str(), MAX_TEXTURE_NAME, std::string(pageName(name)).c_str());
    if (md->textured && md->uvs.empty() && md->numfaces > 0)
        Warn("%s", NO_TEXTURE_COORDS);
}

namespace {

// The file a room is written to before it takes its name: closed and removed
// when the writing stops short, also when it stops by running out of memory.
struct TemporaryRoom {
    fs::path name;
    CFILE file;
    bool keep = false; // the file has the room's name now, or was never made

    ~TemporaryRoom()
    {
        if (file.out)
            CloseFile(file.out);
        std::error_code ec;
        if (!keep)
            fs::remove(name, ec);
        RemoveOnInterrupt(nullptr);
    }
};

} // namespace

bool SaveRoom(const char* filename, const mdata* md, std::string& why)
{
    // Chunk lengths and positions are 32-bit fields.
    int64_t size = RoomFileSize(md);
    if (size > INT32_MAX) {
        why = "the room is too large for a room file (" + std::to_string(size) + " bytes; a room file holds at most " +
              std::to_string(INT32_MAX) + ")";
        return false;
    }

    // The room goes to a new file beside its name; created here and nowhere
    // else, so that no other run can share it.
    const int kTempNames = 100;
    TemporaryRoom room;
    bool exists = false;
    for (int n = 0; n < kTempNames; ++n) {
        room.name = FilePath(std::string(filename) + ".tovrek-tmp" + (n ? std::to_string(n) : ""));
        room.file.out = CreateNewFile(room.name, exists, why);
        if (!exists)
            break;
    }
    if (!room.file.out) {
        room.keep = true;
        // The system's reason would name only the last of the taken names.
        if (exists)
            why = "the temporary names " + std::string(filename) + ".tovrek-tmp to " + filename + ".tovrek-tmp" +
                  std::to_string(kTempNames - 1) +
                  " are all taken by files left over from runs that were killed; those files may be deleted";
        why = "cannot create the room file: " + why;
        return false;
    }
    RemoveOnInterrupt(&room.name);

    // The window takes its size once: growing it step by step would touch
    // twice the memory, a page fault for every page.
    room.file.window.resize(size_t(std::min(size, int64_t(CF_BUFFER_SIZE))));
    WriteRoom(&room.file, md);
    if (!cfclose(&room.file))
        why = "writing the room file failed (is the disk full?)";
    else if (!MoveOver(room.name, FilePath(filename), why))
        why = "cannot put the new room file in place of this name: " + why;
    else
        room.keep = true;
    if (!room.keep) {
        why += NOTHING_WRITTEN;
        return false;
    }
    std::printf("We're done!\n");
    return true;
}
