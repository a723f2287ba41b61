// The whole conversion in memory: check the text, read the mesh, lay out the
// room file, and hold every converted room to the file's own arithmetic; then
// the same with --textures --weld, holding the welded, textured room to the
// mesh it came from.
#include "room/room.h"
#include "room/roomread.h"
#include "room/weld.h"
#include "tests/reading.h"
#include "xmesh/xmesh.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <unistd.h>

static void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_convert: %s\n", what);
        std::abort();
    }
}

// One file per fuzzing process, written over for every converted room.
static const std::string& roomPath()
{
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("tovrek-fuzz-" + std::to_string(getpid()) + ".orf")).string();
    static const int removed = std::atexit([] { std::remove(roomPath().c_str()); });
    (void)removed;
    return path;
}

// The room as the program writes it: through the file, read back whole.
static Bytes writtenThroughAFile(const mdata& md)
{
    CFILE file;
    std::remove(roomPath().c_str());
    bool exists = false;
    std::string why;
    file.out = CreateNewFile(roomPath(), exists, why);
    require(bool(file.out), "creating the room file");
    WriteRoom(&file, &md);
    require(cfclose(&file), "writing the room file");
    Bytes bytes;
    std::FILE* in = std::fopen(roomPath().c_str(), "rb");
    require(in != nullptr, "reading the room file back");
    for (int c; (c = std::fgetc(in)) != EOF;)
        bytes.push_back((unsigned char)c);
    std::fclose(in);
    return bytes;
}

static Reading read(std::string_view puf, const ReadOptions& options)
{
    Reading r;
    r.ok = DateiLesen(&r.md, puf, &r.err, options);
    return r;
}

// Files from Windows reach the reader with their CR LF line ends: each must
// read exactly as the same text with LF line ends, refused or accepted alike.
static void readsTheSameWithCrLf(std::string_view puf, const Reading& plain)
{
    if (puf.find('\r') != std::string_view::npos)
        return;
    std::string windows;
    for (char c : puf)
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    require(TestInfile(windows), "a CR LF text fails the check its LF text passes");
    require(difference(read(windows, kPlain), plain).empty(), "a CR LF text reads differently");
    require(difference(read(windows, kTextured), read(puf, kTextured)).empty(), "a textured CR LF text reads differently");
}

// The one pass finds what plain searches of the text find, one after the other.
static void scansAsSearchesDo(std::string_view file, const TextScan& scan)
{
    std::string_view text = file.substr(0, std::min(file.find('\0'), file.size()));
    require(scan.text.data() == file.data() && scan.text.size() == text.size(), "the scan ends the text elsewhere");
    size_t marker = text.find(MESH_MARKER);
    size_t list = marker == text.npos ? text.npos : text.find("MeshMaterialList", marker + 1);
    size_t second = list == text.npos ? text.npos : text.find(MESH_MARKER, list + 1);
    require(scan.marker == marker && scan.list == list && scan.second == second, "the scan finds other landmarks");
}

// The scans of the common spellings and the general reading read every text
// alike: the same mesh, or the same refusal at the same line.
static void readsTheSameWithoutTheScans(std::string_view puf, const Reading& plain)
{
    const ReadOptions readings[] = {kPlain, ReadOptions{false, true}, kTextured, kTexturedWelded};
    for (const ReadOptions& options : readings) {
        const Reading scanned = &options == &readings[0] ? plain : read(puf, options);
        require(difference(scanned, read(puf, withoutScans(options))).empty(),
                "the scans and the general reading read the text differently");
    }
}

// A float's bits, -0.0 taken as 0.0: positions as welding compares them.
static uint32_t positionBits(float f)
{
    f += 0.0f;
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

static bool samePosition(const mvertex& a, const mvertex& b)
{
    return positionBits(a.x) == positionBits(b.x) && positionBits(a.y) == positionBits(b.y) &&
           positionBits(a.z) == positionBits(b.z);
}

// The text converted with --textures --weld. Where the plain reading accepted
// the text, the textured one reads the same mesh, or refuses it for its
// texture blocks. The welded room keeps every corner at its position with its
// u, v, has each position once and uses every vertex, and every face's
// texture is one of the names, which the room file lists before its faces.
static void convertsTexturedAndWelded(std::string_view puf, bool plainOk, const mdata& plain)
{
    mdata md;
    ReadError err;
    bool ok = DateiLesen(&md, puf, &err, kTexturedWelded);
    if (!ok) {
        require(!err.what.empty() && err.line >= 1, "a textured refusal without a message");
        return;
    }
    if (plainOk)
        require(md.verts.size() == plain.verts.size() && md.face_verts == plain.face_verts,
                "the textured reading read another mesh");
    require(md.textured && md.face_textures.size() == md.faces.size(), "a face without its texture");
    require(md.textures.size() <= size_t(EDITOR_MAX_TEXTURES) && (md.faces.empty() || !md.textures.empty()),
            "texture count");
    for (int16_t texture : md.face_textures)
        require(texture >= 0 && size_t(texture) < md.textures.size(), "a face's texture is no name");
    require(md.uvs.empty() || md.uvs.size() == md.verts.size(), "u, v count");
    for (const muv& uv : md.uvs)
        require(std::isfinite(uv.u) && std::isfinite(uv.v), "a u, v that is no finite number");

    const mdata unwelded = md;
    std::string error;
    if (!Weld(&md, error)) {
        require(!error.empty(), "a weld refused without a message");
        return;
    }
    require(md.numverts <= MAX_ROOM_INDEX + 1 && md.verts.size() == size_t(md.numverts), "welded vertex count");
    // The corners go on naming the text's vertices, with their u, v.
    require(md.face_verts == unwelded.face_verts && md.uvs.size() == unwelded.uvs.size(), "welding lost a corner");
    require(md.room_vertex.size() == unwelded.verts.size(), "the weld maps another count of vertices");
    std::vector<bool> used(md.verts.size());
    for (int32_t vertex : md.face_verts) {
        int32_t index = md.room_vertex[size_t(vertex)];
        require(index >= 0 && index < md.numverts, "a welded index out of range");
        require(samePosition(md.verts[size_t(index)], unwelded.verts[size_t(vertex)]), "a corner moved in welding");
        used[size_t(index)] = true;
    }
    std::set<std::array<uint32_t, 3>> positions;
    for (size_t i = 0; i < md.verts.size(); ++i) {
        require(used[i], "a welded vertex no face uses");
        const mvertex& v = md.verts[i];
        require(positions.insert({positionBits(v.x), positionBits(v.y), positionBits(v.z)}).second,
                "two welded vertices at one position");
    }

    CFILE file;
    WriteRoom(&file, &md);
    require(cfclose(&file), "closing a textured room in memory");
    require(int64_t(file.bytes.size()) == RoomFileSize(&md), "textured room file size");
    require(writtenThroughAFile(md) == file.bytes, "the textured room file differs from the room in memory");
    RoomRead back = readRoom(file.bytes);
    require(back.ok && back.textured, "textured chunk lengths or layout inconsistent");
    require(back.textures.size() == md.textures.size(), "texture names read back differ");
    for (size_t i = 0; i < md.textures.size(); ++i)
        require(back.textures[i] == md.textures[i].substr(0, MAX_TEXTURE_NAME), "a texture name read back differs");
    for (size_t i = 0; i < md.faces.size(); ++i) {
        require(back.face_textures[i] == md.face_textures[i], "a face's texture read back differs");
        for (int32_t t = 0; t < md.faces[i].num_verts; ++t) {
            int32_t vertex = md.face_verts[size_t(md.faces[i].first) + size_t(t)];
            muv uv = md.uvs.empty() ? muv{1, 1} : md.uvs[size_t(vertex)];
            require(std::memcmp(&back.uvs[i][size_t(t)], &uv, sizeof(muv)) == 0, "a corner's u, v read back differs");
            require(back.faces[i][size_t(t)] == md.room_vertex[size_t(vertex)], "a welded index read back differs");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly `size` bytes and no NUL after them: any read past the end shows.
    // The program's text ends at the file's first NUL byte, which the scan finds.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    TextScan scan = ScanText(input);
    std::string_view puf = scan.text;
    scansAsSearchesDo(input, scan);
    if (!TestInfile(scan))
        return 0;

    const Reading plain = read(puf, kPlain);
    readsTheSameWithoutTheScans(puf, plain);
    readsTheSameWithCrLf(puf, plain);
    convertsTexturedAndWelded(puf, plain.ok, plain.md);
    const mdata& md = plain.md;
    const ReadError& err = plain.err;
    if (!plain.ok) {
        require(!err.what.empty() && err.line >= 1, "a refusal without a message");
        return 0;
    }

    int64_t expected = ROOM_EMPTY_BYTES + ROOM_VERTEX_BYTES * int64_t(md.numverts);
    for (const mface& face : md.faces) {
        require(face.num_verts >= 1, "a face without corners was accepted");
        expected += ROOM_FACE_HEAD + ROOM_CORNER_BYTES * int64_t(face.num_verts);
    }
    require(md.verts.size() == size_t(md.numverts) && md.faces.size() == size_t(md.numfaces),
            "counts and arrays differ");
    for (int32_t index : md.face_verts)
        require(index >= 0 && index < md.numverts && index <= MAX_ROOM_INDEX, "an index the editor cannot use");

    CFILE file;
    WriteRoom(&file, &md);
    require(cfclose(&file), "closing a room in memory");
    require(int64_t(file.bytes.size()) == expected, "room file size");
    require(writtenThroughAFile(md) == file.bytes, "the room file differs from the room in memory");

    RoomRead back = readRoom(file.bytes);
    require(back.ok, "chunk lengths or layout inconsistent");
    require(back.verts.size() == md.verts.size() && back.faces.size() == md.faces.size(), "room read back differs");
    for (size_t i = 0; i < md.faces.size(); ++i) {
        const mface& face = md.faces[i];
        require(back.faces[i].size() == size_t(face.num_verts), "corner count read back differs");
        for (int32_t t = 0; t < face.num_verts; ++t)
            require(back.faces[i][t] == md.face_verts[size_t(face.first) + t], "index read back differs");
    }
    return 0;
}
