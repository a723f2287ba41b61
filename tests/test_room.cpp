#include "out_of_memory.h"
#include "room/room.h"
#include "support.h"

#include <gtest/gtest.h>

#include <new>

#include <functional>

static Bytes roomBytes(const mdata& md)
{
    CFILE file;
    WriteRoom(&file, &md);
    EXPECT_TRUE(cfclose(&file));
    return file.bytes;
}

TEST(RoomWriter, EmptyMeshIsTheBare44ByteFile)
{
    const Bytes expected = {
        0x05, 0, 0, 0, 0x0C, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // header chunk
        0x01, 0, 0, 0, 0, 0, 0, 0,                                          // vertex chunk
        0x02, 0, 0, 0, 0, 0, 0, 0,                                          // faces chunk
        0x03, 0, 0, 0, 0x04, 0, 0, 0,                                       // end chunk
    };
    mdata md = makeMesh({}, {});
    EXPECT_EQ(roomBytes(md), expected);
    EXPECT_EQ(RoomFileSize(&md), 44);
}

// The header and vertex chunks of a room of `faces` faces over the three
// vertices (1, 2, 3), (-4, 5.5, 0), (0.25, -0.5, 8).
static Bytes triangleHead(unsigned char faces)
{
    return {
        0x05, 0, 0, 0, 0x0C, 0, 0, 0, 0x04, 0, 0, 0, 0x03, 0, 0, 0, faces, 0, 0, 0,
        0x01, 0, 0, 0, 0x24, 0, 0, 0,
        0, 0, 0x80, 0x3F, 0, 0, 0x00, 0x40, 0, 0, 0x40, 0x40,
        0, 0, 0x80, 0xC0, 0, 0, 0xB0, 0x40, 0, 0, 0x00, 0x00,
        0, 0, 0x80, 0x3E, 0, 0, 0x00, 0xBF, 0, 0, 0x00, 0x41,
    };
}

TEST(RoomWriter, TriangleMatchesTheLayoutByteForByte)
{
    // Distinct coordinates and an uneven winding, so that swapped or reordered fields show.
    mdata md = makeMesh({{1, 2, 3}, {-4, 5.5f, 0}, {0.25f, -0.5f, 8}}, {{2, 0, 1}});
    const Bytes corner_tail = {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
    Bytes expected = triangleHead(1);
    const Bytes face = {
        0x02, 0, 0, 0, 0x6D, 0, 0, 0,
        0x04, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    expected.insert(expected.end(), face.begin(), face.end());
    for (unsigned char index : {2, 0, 1}) {
        expected.push_back(index);
        expected.push_back(0);
        expected.insert(expected.end(), corner_tail.begin(), corner_tail.end());
    }
    const Bytes end_chunk = {0x03, 0, 0, 0, 0x04, 0, 0, 0};
    expected.insert(expected.end(), end_chunk.begin(), end_chunk.end());

    ASSERT_EQ(expected.size(), 189u);
    EXPECT_EQ(roomBytes(md), expected);
}

TEST(RoomWriter, TexturedRoomMatchesTheLayoutByteForByte)
{
    // Two triangles: the first with the texture "Wall", the second with none.
    mdata md = makeMesh({{1, 2, 3}, {-4, 5.5f, 0}, {0.25f, -0.5f, 8}}, {{2, 0, 1}, {0, 1, 2}});
    md.textured = true;
    md.textures = {"Wall", ""};
    md.face_textures = {0, 1};
    md.uvs = {{0.25f, 0.5f}, {-1, 2}, {0, 0}}; // each vertex's, which every corner that names it carries
    const Bytes tail = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}; // 0, 0, 0, 0, alpha 1
    Bytes expected = triangleHead(2);
    const Bytes textures = {
        // the texture chunk, before the faces: tag 4, length 10, two names
        0x04, 0, 0, 0, 0x0A, 0, 0, 0, 0x02, 0, 0, 0, 'W', 'a', 'l', 'l', 0, 0,
        0x02, 0, 0, 0, 0xDA, 0, 0, 0,
    };
    expected.insert(expected.end(), textures.begin(), textures.end());
    const Bytes v0 = {0, 0, 0, 0, 0x80, 0x3E, 0, 0, 0x00, 0x3F}, v1 = {1, 0, 0, 0, 0x80, 0xBF, 0, 0, 0x00, 0x40},
                v2 = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // index, u, v
    const std::vector<std::pair<int, std::vector<Bytes>>> faces = {{0, {v2, v0, v1}}, {1, {v0, v1, v2}}};
    for (const auto& [texture, corners] : faces) {
        const Bytes head = {0x04, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, (unsigned char)texture, 0};
        expected.insert(expected.end(), head.begin(), head.end());
        for (const Bytes& corner : corners) { // index, u, v
            expected.insert(expected.end(), corner.begin(), corner.end());
            expected.insert(expected.end(), tail.begin(), tail.end());
        }
    }
    const Bytes end_chunk = {0x03, 0, 0, 0, 0x04, 0, 0, 0};
    expected.insert(expected.end(), end_chunk.begin(), end_chunk.end());

    ASSERT_EQ(expected.size(), 189u + 18 + 109);
    EXPECT_EQ(RoomFileSize(&md), int64_t(expected.size()));
    EXPECT_EQ(roomBytes(md), expected);
}

// A name longer than the level editor keeps goes into the file cut as the
// editor cuts it, with a warning; a textured room without texture coordinates
// keeps (1, 1) at every corner, and says so.
TEST(RoomWriter, TextureNamesAsTheEditorKeepsThemAndTheirWarnings)
{
    const std::string name34(34, 'a'), name35 = std::string(34, 'b') + "!";
    mdata md = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}});
    md.textured = true;
    md.textures = {name34, name35};
    md.face_textures = {0, 1};
    Textures textures{{name34, std::string(34, 'b')}, {0, 1}, {}};
    EXPECT_EQ(roomBytes(md), expectedRoom(md.verts, {{0, 1, 2}, {2, 1, 0}}, &textures));
    EXPECT_EQ(RoomFileSize(&md), int64_t(expectedRoom(md.verts, {{0, 1, 2}, {2, 1, 0}}, &textures).size()));
    testing::internal::CaptureStdout();
    WarnTextures(&md);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: the texture name \"" + name35 + "\" is longer than 34 bytes; the level editor keeps \"" +
                  std::string(34, 'b') + "\".\n"
              "Warning: the mesh has no texture coordinates (no UV map), so each face shows one texel of its texture "
              "until the mesh is unwrapped.\n");
    // With texture coordinates, without textures, or without faces, nothing to say.
    md.uvs.assign(3, muv{0, 0});
    md.textures = {name34};
    md.face_textures = {0, 0};
    mdata plain = makeMesh({{0, 0, 0}}, {{0}}), empty = makeMesh({}, {});
    empty.textured = true;
    testing::internal::CaptureStdout();
    WarnTextures(&md);
    WarnTextures(&plain);
    WarnTextures(&empty);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // One face is enough for the faces to show one texel each.
    mdata one = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    one.textured = true;
    one.textures = {""};
    one.face_textures = {0};
    testing::internal::CaptureStdout();
    WarnTextures(&one);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no texture coordinates"), std::string::npos);
}

// Welded, the faces go on naming the text's vertices, with their u, v; the
// room file holds the room's numbers for them.
TEST(RoomWriter, AWeldedRoomWritesTheRoomsNumbers)
{
    mdata md = makeMesh({{1, 2, 3}, {4, 5, 6}}, {{0, 3, 1}, {2, 1, 3}}); // the text's indices, four vertices
    md.room_vertex = {0, 1, 0, 1};
    md.textured = true;
    md.textures = {"Wall"};
    md.face_textures = {0, 0};
    md.uvs = {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}};
    Textures textures{{"Wall"}, {0, 0}, {{{0, 0.5f}, {3, 0.5f}, {1, 0.5f}}, {{2, 0.5f}, {1, 0.5f}, {3, 0.5f}}}};
    EXPECT_EQ(roomBytes(md), expectedRoom(md.verts, {{0, 1, 1}, {0, 1, 1}}, &textures));

    // A cube as a textured text writes it: each face with four vertices of its
    // own, so twenty-four of them, welded into the cube's eight.
    std::vector<std::vector<int>> own;
    std::vector<int32_t> welded;
    std::vector<muv> uvs;
    Textures cubeTextures{{"Wall"}, {}, {}};
    for (const std::vector<int>& face : cubeFaces()) {
        own.emplace_back();
        cubeTextures.faces.push_back(0);
        cubeTextures.uvs.emplace_back();
        for (int v : face) {
            own.back().push_back(int(welded.size()));
            welded.push_back(v);
            uvs.push_back({float(uvs.size()), -0.5f});
            cubeTextures.uvs.back().push_back(uvs.back());
        }
    }
    mdata cube = makeMesh(cubeVerts(), own);
    cube.room_vertex = welded;
    cube.uvs = uvs;
    cube.textured = true;
    cube.textures = {"Wall"};
    cube.face_textures.assign(own.size(), 0);
    EXPECT_EQ(roomBytes(cube), expectedRoom(cubeVerts(), cubeFaces(), &cubeTextures));
}

TEST(RoomWriter, CubeIs974BytesWithEveryLengthPatched)
{
    mdata md = makeMesh(cubeVerts(), cubeFaces());
    Bytes bytes = roomBytes(md);
    ASSERT_EQ(bytes.size(), 974u);
    EXPECT_EQ(RoomFileSize(&md), 974);
    EXPECT_EQ(bytes, expectedRoom(cubeVerts(), cubeFaces()));
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        ASSERT_FALSE(bytes[at] == 0xFF && bytes[at + 1] == 0xFF && bytes[at + 2] == 0xFF && bytes[at + 3] == 0xFF)
            << "placeholder left at " << at;
}

TEST(RoomWriter, FacesOfAnyCornerCountAndTheCornerlessFace)
{
    // A face without corners takes 19 bytes, also the last; faces beyond four corners stay whole.
    std::vector<std::vector<int>> faces = {{}, {0, 1, 2, 3, 4, 5}, {7, 6, 5, 4, 3, 2, 1, 0}, {1, 2}, {3}, {}};
    std::vector<mvertex> verts(8, mvertex{0.5f, -1, 2});
    mdata md = makeMesh(verts, faces);
    Bytes bytes = roomBytes(md);
    EXPECT_EQ(bytes, expectedRoom(verts, faces));
    EXPECT_EQ(int64_t(bytes.size()), RoomFileSize(&md));
    EXPECT_EQ(bytes.size(), 44u + 12 * 8 + 6 * 19 + 30 * (6 + 8 + 2 + 1));
}

TEST(RoomWriter, RoundTripThroughTheEditorsReading)
{
    std::vector<mvertex> verts = {{1.5f, -2.25f, 3e-5f}, {-7, 0, 1e30f}, {4, 4, -4}, {0, 1, 2}, {9, 8, 7}};
    std::vector<std::vector<int>> faces = {{0, 1, 2}, {4, 3, 2, 1}, {3, 0, 4, 2, 1}};
    RoomRead back = readRoom(roomBytes(makeMesh(verts, faces)));
    ASSERT_TRUE(back.ok) << back.why;
    ASSERT_EQ(back.verts.size(), verts.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        EXPECT_EQ(back.verts[i].x, verts[i].x);
        EXPECT_EQ(back.verts[i].y, verts[i].y);
        EXPECT_EQ(back.verts[i].z, verts[i].z);
    }
    EXPECT_EQ(back.faces, faces);
}

TEST(RoomWriter, SaveRoomReplacesAnExistingFileWhole)
{
    TempDir dir;
    std::string name = (dir / "room.orf").string();
    writeFile(name, std::string(5000, 'x'));
    std::string error;
    mdata md = makeMesh({}, {});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(SaveRoom(name.c_str(), &md, error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "We're done!\n");
    EXPECT_EQ(readFile(name).size(), 44u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"room.orf"});
}

// Out of memory at any point of writing, the room file is left as it was and
// no temporary file stays behind; the run's one handler then says so.
TEST(RoomWriter, SaveRoomOutOfMemoryLeavesTheFolderAsItWas)
{
    TempDir dir;
    std::string name = (dir / "room.orf").string();
    writeFile(name, "the earlier room");
    mdata md = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    md.textured = true;
    md.textures = {"CED Grid1"};
    md.face_textures = {0};
    md.uvs = {{0, 0}, {1, 0}, {0, 1}};
    md.room_vertex = {0, 1, 2};
    bool saved = false;
    for (long fail = 0; !saved && fail < 1000; ++fail) {
        std::string why;
        testing::internal::CaptureStdout();
        allocationsLeft = fail;
        try {
            saved = SaveRoom(name.c_str(), &md, why);
        } catch (const std::bad_alloc&) {
        }
        allocationsLeft = -1;
        testing::internal::GetCapturedStdout();
        if (!saved) {
            EXPECT_EQ(readText(name), "the earlier room") << "allocation " << fail;
            EXPECT_EQ(dir.names(), std::vector<std::string>{"room.orf"}) << "allocation " << fail;
        }
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(readFile(name).size(), size_t(RoomFileSize(&md)));
}

TEST(RoomWriter, WarnsForEachEditorLimitTheRoomExceeds)
{
    struct LimitCase {
        int32_t verts, faces, corners;
        std::string warnings;
    };
    const LimitCase cases[] = {
        {10000, 3000, 64, ""},
        {10001, 3000, 64, "Warning: the room has 10001 vertices; the level editor takes at most 10000.\n"},
        {10, 3001, 3, "Warning: the room has 3001 faces; the level editor takes at most 3000.\n"},
        {10, 1, 65, "Warning: the room has a face of 65 corners; the level editor takes at most 64 per face.\n"},
        {20000, 4000, 100,
         "Warning: the room has 20000 vertices; the level editor takes at most 10000.\n"
         "Warning: the room has 4000 faces; the level editor takes at most 3000.\n"
         "Warning: the room has a face of 100 corners; the level editor takes at most 64 per face.\n"},
    };
    for (const LimitCase& c : cases) {
        mdata md;
        md.numverts = c.verts;
        md.numfaces = c.faces;
        md.maxnumvertsinface = c.corners;
        testing::internal::CaptureStdout();
        WarnRoomLimits(&md);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warnings);
    }
}

// A room that cannot be written is a message, with nothing printed and
// nothing left in the folder.
TEST(RoomWriter, SaveRoomThatFailsSaysWhyAndWritesNothing)
{
    TempDir dir;
    mdata huge;
    huge.numfaces = 1;
    huge.faces.push_back(mface{INT32_MAX / 30 + 1, 0}); // its corners alone pass 2^31 bytes
    struct FailureCase {
        const char* name;
        std::string filename;
        mdata md;
        std::string why;
    };
    const FailureCase cases[] = {
        {"a missing folder", (dir / "no such folder" / "room.orf").string(), makeMesh({}, {}),
         "cannot create the room file: its folder does not exist"},
        {"too large for the 32-bit fields", (dir / "huge.orf").string(), huge,
         "the room is too large for a room file (2147483733 bytes; a room file holds at most 2147483647)"},
    };
    for (const FailureCase& c : cases) {
        std::string error;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(SaveRoom(c.filename.c_str(), &c.md, error)) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(error, c.why) << c.name;
        EXPECT_TRUE(dir.names().empty()) << c.name;
    }
}

// A mesh whose faces chunk holds exactly `faces_bytes` bytes: face entries of
// about four corners each, with indices and coordinates that differ everywhere,
// so that any byte out of place shows.
static mdata meshOfSize(int32_t numverts, int64_t faces_bytes, std::vector<mvertex>& verts,
                        std::vector<std::vector<int>>& faces)
{
    verts.clear();
    faces.clear();
    for (int32_t i = 0; i < numverts; ++i)
        verts.push_back(mvertex{float(i) * 0.5f, -float(i), float(i % 977) + 0.25f});
    // faces_bytes = 19 n + 30 corners; 19 * 19 = 1 (mod 30) gives the face count modulo 30.
    int64_t n = faces_bytes * 19 % 30;
    n += (faces_bytes / 139 - n) / 30 * 30;
    int64_t corners = (faces_bytes - 19 * n) / 30;
    EXPECT_EQ(19 * n + 30 * corners, faces_bytes);
    EXPECT_GE(corners, n);
    int32_t indices = std::min(numverts, 32768);
    for (int64_t f = 0; f < n; ++f) {
        std::vector<int> face;
        for (int64_t t = 0; t < corners / n + (f < corners % n); ++t)
            face.push_back(int((f * 7 + t * 13) % indices));
        faces.push_back(face);
    }
    return makeMesh(verts, faces);
}

// Rooms in mesh form: verts and faces filled by `make`.
typedef std::function<void(std::vector<mvertex>&, std::vector<std::vector<int>>&)> MakeRoom;

// A room whose faces chunk ends at file offset `faces_end`, after `numverts` vertices.
static MakeRoom endingAt(int32_t numverts, int64_t faces_end)
{
    return [=](std::vector<mvertex>& verts, std::vector<std::vector<int>>& faces) {
        meshOfSize(numverts, faces_end - 36 - 12 * int64_t(numverts), verts, faces);
    };
}

// The room file through a real file and through memory, held against the
// layout worked out here from the mesh: for rooms whose chunks end just
// before, on and just after the points where the writer hands its buffer to
// the file, for chunks that cross those points, and for rooms within the
// editor's limits that were once written with their faces chunk zeroed on
// disk (a faces chunk shorter than the buffer that ends past it).
TEST(RoomWriter, FileAndMemoryEqualTheLayoutOnBothSidesOfEveryFlushPoint)
{
    const int64_t B = int64_t(CF_BUFFER_SIZE);
    // The vertex chunk ends at 28 + 12 v; the faces chunk at 36 + 12 v + its bytes.
    const int32_t v_at_buffer = int32_t((B - 28) / 12); // the vertex chunk ends on B
    struct SizeCase {
        const char* name;
        MakeRoom make;
        int64_t size; // of the room file; -1: whatever the layout gives
    };
    const SizeCase cases[] = {
        {"vertex chunk ends just before the buffer's size", endingAt(v_at_buffer - 1, B + 20000), B + 20008},
        {"vertex chunk ends on the buffer's size", endingAt(v_at_buffer, B + 20000), B + 20008},
        {"vertex chunk ends just after the buffer's size", endingAt(v_at_buffer + 1, B + 20000), B + 20008},
        {"vertex chunk crosses the buffer's size", endingAt(100000, 1200028 + 8 + 5000), 1200028 + 8 + 5008},
        {"vertex chunk crosses twice the buffer's size", endingAt(200000, 2400028 + 8 + 5000), 2400028 + 8 + 5008},
        {"faces chunk ends just before the buffer's size", endingAt(1000, B - 1), B + 7},
        {"faces chunk ends on the buffer's size", endingAt(1000, B), B + 8},
        {"faces chunk ends just after the buffer's size", endingAt(1000, B + 1), B + 9},
        {"file ends on the buffer's size", endingAt(1000, B - 8), B},
        {"faces chunk ends just before twice the buffer's size", endingAt(1000, 2 * B - 1), 2 * B + 7},
        {"faces chunk ends on twice the buffer's size", endingAt(1000, 2 * B), 2 * B + 8},
        {"faces chunk ends just after twice the buffer's size", endingAt(1000, 2 * B + 1), 2 * B + 9},
        {"faces chunk ends just before three times the buffer's size", endingAt(1000, 3 * B - 1), 3 * B + 7},
        {"faces chunk ends just after three times the buffer's size", endingAt(1000, 3 * B + 1), 3 * B + 9},
        {"faces chunk shorter than the buffer crosses it", endingAt(50000, 600036 + 600000), 1200044},
        {"faces chunk shorter than the buffer crosses twice its size", endingAt(150000, 1800036 + 500000), 2300044},
        {"10000 vertices, 3000 faces of 10 corners",
         [](std::vector<mvertex>& verts, std::vector<std::vector<int>>& faces) {
             for (int32_t i = 0; i < 10000; ++i)
                 verts.push_back(mvertex{float(i), float(i % 100) * 0.5f, -float(i / 100)});
             for (int32_t f = 0; f < 3000; ++f) {
                 faces.emplace_back();
                 for (int t = 0; t < 10; ++t)
                     faces.back().push_back((f * 3 + t) % 10000);
             }
         },
         -1},
        {"a grid of 100 x 70 quads over 101 x 71 vertices",
         [](std::vector<mvertex>& verts, std::vector<std::vector<int>>& faces) {
             for (int j = 0; j <= 70; ++j)
                 for (int i = 0; i <= 100; ++i)
                     verts.push_back(mvertex{float(i), 0, float(j)});
             for (int j = 0; j < 70; ++j)
                 for (int i = 0; i < 100; ++i) {
                     int a = j * 101 + i;
                     faces.push_back({a, a + 101, a + 102, a + 1});
                 }
         },
         -1},
    };
    TempDir dir;
    for (const SizeCase& c : cases) {
        std::vector<mvertex> verts;
        std::vector<std::vector<int>> faces;
        c.make(verts, faces);
        mdata md = makeMesh(verts, faces);
        Bytes expected = expectedRoom(verts, faces);
        if (c.size >= 0) {
            ASSERT_EQ(int64_t(expected.size()), c.size) << c.name;
        }
        EXPECT_EQ(RoomFileSize(&md), int64_t(expected.size())) << c.name;

        EXPECT_TRUE(roomBytes(md) == expected) << c.name << ": memory";
        std::string name = (dir / "room.orf").string(), error;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(SaveRoom(name.c_str(), &md, error)) << c.name << ": " << error;
        testing::internal::GetCapturedStdout();
        Bytes written = readFile(name);
        ASSERT_EQ(written.size(), expected.size()) << c.name;
        size_t first_bad = size_t(std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin());
        EXPECT_EQ(first_bad, written.size()) << c.name << ": first wrong byte in the file";
    }
}
