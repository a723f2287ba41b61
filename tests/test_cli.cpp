// The program as a user runs it: console text, exit status and the room file's bytes.
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <share.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

static const std::string kHelp =
    "Version 0.9.0a :)\n"
    "usage: tovrek in out. Existing files will be overwritten\n\n"
    "Tested with \n   blender 2.42a directx export (output)    \nand \n"
    "   D3 Leve Editor Version 1.1  [Beta 10 | Brell P.0_1_35] (input)\n\n"
    "\nProblem: extra vertices from .x files.\nWhen the editor crashes, use file/open/ Descent 3 Room\n"
    "Then file/remove extra vertices.\nNow file/new/ new level - Import room should work.\n"
    "\nProblem: imported Rooms to small for the editor\nFix with file / scale mine while in world view).\n"
    "\nProblem: not showing textures properly \n"
    "Can be fixed in the texture bar. (Align. Marked faces. Defaults UVs).\n\n\n"
    "tovrek turns one Blender mesh into one Descent 3 room.\n"
    "Made for the level designers who build with both.\n";

static const std::string kDone = "Found 8 vertices\nFound 6 faces\nWe're done!\n";
static const std::string kStrange = "file looks strange. I leave\n\n";

static std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

static Bytes cubeRoom()
{
    return expectedRoom(cubeVerts(), cubeFaces());
}

// Runs that are refused: the console says why, the status is 1, and the
// folder holds what it held before, every file as it was.
TEST(Cli, RefusalsSayWhyAndLeaveEveryFileAsItWas)
{
    struct RefusalCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // name and content
        std::vector<std::string> folders;
        std::vector<std::string> args;
        std::string console;
    };
    const std::string cube = cubeText(), found = "Found 8 vertices\nFound 6 faces\n";
    const std::string hall = "xof 0303txt 0032\nMesh {\n0;;\n0;;\n}\n";
    // 32769 vertices at different places, each named by one of 129 faces.
    std::string wide = "xof\nMesh {\n32769;\n";
    for (int v = 0; v < 32769; ++v)
        wide += std::to_string(v) + ";0;0;" + (v < 32768 ? ",\n" : ";\n129;\n");
    for (int v = 0; v < 32769; ++v)
        wide += (v % 255 == 0 ? (v ? "\n" : "") + std::to_string(v < 32640 ? 255 : 129) + ";" : "") +
                std::to_string(v) + (v == 32768 ? ";;\n" : v % 255 == 254 ? ";," : ",");
    wide += "MeshMaterialList {\n}\n}\n";
    const RefusalCase cases[] = {
        {"no arguments: the help", {}, {}, {}, kHelp},
        {"options alone: the help", {}, {}, {"--textures", "--weld"}, kHelp},
        {"an option that does not exist", {{"cube.x", cube}}, {}, {"--texture", "cube"},
         "--texture: no such option; the options are --textures and --weld\nusage: tovrek [--textures] [--weld] in [out]\n"},
        {"an option after the input name", {{"cube.x", cube}}, {}, {"cube", "--weld"},
         "--weld: the options come before the input name\nusage: tovrek [--textures] [--weld] in [out]\n"},
        {"an output name that looks like an option", {{"cube.x", cube}}, {}, {"--weld", "cube", "--room"},
         "--room: no such option; the options are --textures and --weld\nusage: tovrek [--textures] [--weld] in [out]\n"},
        {"an option-like name is a file name", {}, {}, {"-h"}, "Using -h.orf for output\nfile not found\n"},
        {"a missing input with an output name", {}, {}, {"nothing.x", "out.orf"}, "file not found\n"},
        {"an input folder", {}, {"rooms.x"}, {"rooms.x"},
         "Using rooms.orf for output\nrooms.x: cannot read it: it is a folder, not a file\n"},
        {"the output names the input", {{"cube.x", cube}}, {}, {"cube.x", "cube.x"},
         "cube.x: this is the input file; name another output file\n"},
        {"the output names the input another way", {{"cube.x", cube}}, {}, {"cube.x", "./cube.x"},
         "./cube.x: this is the input file; name another output file\n"},
        // Two .x files dropped onto the program arrive as input and output:
        // the second is Blender text, not a room file to replace.
        {"the output is DirectX text", {{"corridor.x", cube}, {"hall.x", hall}}, {}, {"corridor.x", "hall.x"},
         "hall.x: this is a DirectX text file, not a room file; name another output file\n"},
        {"the output's folder is missing", {{"cube.x", cube}}, {}, {"cube", "missing/out.orf"},
         found + "missing/out.orf: cannot create the room file: its folder does not exist\n"},
        {"the output names a folder", {{"cube.x", cube}}, {"cube.orf"}, {"cube"},
         "Using cube.orf for output\n" + found +
             "cube.orf: cannot put the new room file in place of this name: it is a folder; no room file was written\n"},
        {"an empty file", {{"room.x", ""}}, {}, {"room"}, "Using room.orf for output\n" + kStrange},
        {"an indented mesh header", {{"room.x", "xof\n  Mesh {\n0;;\n0;;\nMeshMaterialList {\n}\n"}}, {}, {"room"},
         "Using room.orf for output\n" + kStrange},
        {"no material list", {{"room.x", "xof\nMesh {\n0;;\n0;;\n}\n"}}, {}, {"room"},
         "Using room.orf for output\n" + kStrange},
        {"a short face",
         {{"room.x", "xof\nMesh {\n3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n4; 0, 1, 2;;\nMeshMaterialList {\n}\n"}}, {},
         {"room"},
         "Using room.orf for output\nFound 3 vertices\nFound 1 faces\n"
         "room.x:8: the index list of face 0 ends after 3 of 4 indices\n"},
        {"more vertices after welding than a room file holds", {{"room.x", wide}}, {}, {"--weld", "room"},
         "Using room.orf for output\nFound 32769 vertices\nFound 129 faces\nWelded 32769 vertices into 32769\n"
         "room.x: after welding, the room has 32769 vertices; a room file holds at most 32768\n"},
    };
    for (const RefusalCase& c : cases) {
        TempDir dir;
        std::vector<std::string> names = c.folders;
        for (const auto& [name, content] : c.files) {
            writeFile(dir / name, content);
            names.push_back(name);
        }
        for (const std::string& folder : c.folders)
            fs::create_directory(dir / folder);
        RunResult run = runTovrek(dir, c.args);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, c.console) << c.name;
        EXPECT_EQ(dir.names(), sorted(names)) << c.name;
        for (const auto& [name, content] : c.files)
            EXPECT_EQ(readText(dir / name), content) << c.name << ": " << name;
        for (const std::string& folder : c.folders)
            EXPECT_TRUE(fs::is_directory(dir / folder)) << c.name << ": " << folder;
    }
}

// Asked for its version or its help, tovrek answers and ends well; placed
// after the input name, they are refused as any option there is.
TEST(Cli, VersionAndHelpAnswerAndEndWell)
{
    struct AskedCase {
        std::vector<std::string> args;
        int status;
        std::string console;
    };
    const std::string version = std::string("tovrek ") + TOVREK_VERSION + "\n";
    const AskedCase cases[] = {
        {{"--version"}, 0, version},
        {{"--help"}, 0, kHelp},
        {{"--weld", "--version", "cube"}, 0, version},
        {{"--textures", "--help", "cube", "out"}, 0, kHelp},
        {{"cube", "--version"}, 1, "--version: the options come before the input name\n"
                                   "usage: tovrek [--textures] [--weld] in [out]\n"},
        {{"cube", "--help"}, 1, "--help: the options come before the input name\n"
                                "usage: tovrek [--textures] [--weld] in [out]\n"},
    };
    for (const AskedCase& c : cases) {
        TempDir dir;
        writeFile(dir / "cube.x", cubeText());
        RunResult run = runTovrek(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.out, c.console) << c.args[0];
        EXPECT_EQ(dir.names(), std::vector<std::string>{"cube.x"}) << c.args[0];
    }
}

// A room without faces converts, but the editor cannot load it, and says so.
TEST(Cli, AnEmptyRoomIsWrittenWithAWarning)
{
    const std::string empty = "xof\nMesh {\n3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n0;;\nMeshMaterialList {\n}\n";
    struct EmptyCase {
        std::vector<std::string> args;
        std::string console;
        size_t bytes;
    };
    const EmptyCase cases[] = {
        {{"room.x", "room.orf"}, "Found 3 vertices\nFound 0 faces\nWarning: the room has 3 vertices and 0 faces; "
                                 "the level editor cannot load a room without both.\nWe're done!\n", 44 + 36},
        {{"--weld", "room.x", "room.orf"}, "Found 3 vertices\nFound 0 faces\nWelded 3 vertices into 0\nWarning: the "
                                           "room has 0 vertices and 0 faces; the level editor cannot load a room "
                                           "without both.\nWe're done!\n", 44},
    };
    for (const EmptyCase& c : cases) {
        TempDir dir;
        writeFile(dir / "room.x", empty);
        RunResult run = runTovrek(dir, c.args);
        EXPECT_EQ(run.status, 0) << c.args[0];
        EXPECT_EQ(run.out, c.console) << c.args[0];
        EXPECT_EQ(readFile(dir / "room.orf").size(), c.bytes) << c.args[0];
    }
}

TEST(Cli, TypicalRunConvertsTheCube)
{
    TempDir dir;
    writeFile(dir / "cube.x", cubeText());
    RunResult run = runTovrek(dir, {"cube"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Using cube.orf for output\n" + kDone);
    Bytes room = readFile(dir / "cube.orf");
    EXPECT_EQ(room.size(), 974u);
    EXPECT_EQ(room, cubeRoom());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"cube.orf", "cube.x"}));
}

// A room split along its texture seams, as the Blender add-on writes it:
// six vertices at four positions, two materials and a face in an empty slot.
static const std::string kTexturedRoom =
    "xof 0303txt 0032\n"
    "Frame Hall {\n"
    "Mesh {\n"
    "6;\n"
    "0.000000; 0.000000; 0.000000;,\n"
    "2.000000; 0.000000; 0.000000;,\n"
    "2.000000; 0.000000; -2.000000;,\n"
    "0.000000; 0.000000; 0.000000;,\n"
    "2.000000; 0.000000; -2.000000;,\n"
    "0.000000; 0.000000; -2.000000;;\n"
    "3;\n"
    "3; 0, 2, 1;,\n"
    "3; 3, 5, 4;,\n"
    "3; 3, 4, 2;;\n"
    "  MeshMaterialList {\n"
    "    2;\n"
    "    3;\n"
    "    0,\n"
    "    1,\n"
    "    2;;\n"
    "  Material Stone_Wall {\n"
    "    0.800000; 0.800000; 0.800000;1.0;;\n"
    "    0.500000;\n"
    "    1.000000; 1.000000; 1.000000;;\n"
    "    0.0; 0.0; 0.0;;\n"
    "    TextureFilename {\n"
    "      \"Stone Wall\";\n"
    "    }\n"
    "  }\n"
    "  Material Matcen_Lightning {\n"
    "    0.800000; 0.800000; 0.800000;1.0;;\n"
    "    0.500000;\n"
    "    1.000000; 1.000000; 1.000000;;\n"
    "    0.0; 0.0; 0.0;;\n"
    "    TextureFilename {\n"
    "      \"Matcen.Lightning\";\n"
    "    }\n"
    "  }\n"
    "  }  //End of MeshMaterialList\n"
    "MeshTextureCoords {\n"
    "6;\n"
    "0.000000;-0.000000;,\n"
    "1.000000;-0.000000;,\n"
    "1.000000;-1.000000;,\n"
    "0.500000;0.250000;,\n"
    "1.500000;-0.750000;,\n"
    "0.500000;-0.750000;;\n"
    "}  //End of MeshTextureCoords\n"
    "}\n"
    "}\n";

// The textured room as the level editor reads it: four vertices, each corner
// with its own u, v, and the faces' textures by name.
TEST(Cli, TexturedRoomOneVertexPerPosition)
{
    const std::vector<mvertex> verts = {{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, -2}};
    const std::vector<std::vector<int>> faces = {{0, 2, 1}, {0, 3, 2}, {0, 2, 2}};
    const Textures textures{{"Stone Wall", "Matcen.Lightning", ""},
                            {0, 1, 2},
                            {{{0, -0.0f}, {1, -1}, {1, -0.0f}}, {{0.5f, 0.25f}, {0.5f, -0.75f}, {1.5f, -0.75f}},
                             {{0.5f, 0.25f}, {1.5f, -0.75f}, {1, -1}}}};
    TempDir dir;
    writeFile(dir / "hall.x", kTexturedRoom);
    RunResult run = runTovrek(dir, {"--textures", "--weld", "hall.x"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Using hall.orf for output\nFound 6 vertices\nFound 3 faces\n"
                       "Found 2 textures; 1 faces have none\nWelded 6 vertices into 4\n"
                       "Warning: after welding, face 2 names one vertex twice in a row; the level editor's Verify Room "
                       "reports such a face as a duplicate face point.\nWe're done!\n");
    EXPECT_EQ(readFile(dir / "hall.orf"), expectedRoom(verts, faces, &textures));

    // Each option alone: welded without textures is today's layout with fewer
    // vertices; textures without welding keep every vertex.
    const std::vector<mvertex> split = {{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, 0}, {2, 0, -2}, {0, 0, -2}};
    run = runTovrek(dir, {"--weld", "hall.x", "welded.orf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir / "welded.orf"), expectedRoom(verts, faces));
    run = runTovrek(dir, {"--textures", "hall.x", "textured.orf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Found 6 vertices\nFound 3 faces\nFound 2 textures; 1 faces have none\nWe're done!\n");
    EXPECT_EQ(readFile(dir / "textured.orf"), expectedRoom(split, {{0, 2, 1}, {3, 5, 4}, {3, 4, 2}}, &textures));
    // Without options, the room of today.
    run = runTovrek(dir, {"hall.x", "plain.orf"});
    EXPECT_EQ(run.out, "Found 6 vertices\nFound 3 faces\nWe're done!\n");
    EXPECT_EQ(readFile(dir / "plain.orf"), expectedRoom(split, {{0, 2, 1}, {3, 5, 4}, {3, 4, 2}}));
}

TEST(Cli, TexturesWithoutTextureCoordinatesAreOneTexelAndSaySo)
{
    TempDir dir;
    writeFile(dir / "cube.x", cubeText());
    RunResult run = runTovrek(dir, {"--textures", "cube.x", "cube.orf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Found 8 vertices\nFound 6 faces\nFound 1 textures\n"
                       "Warning: the mesh has no texture coordinates (no UV map), so each face shows one texel of its "
                       "texture until the mesh is unwrapped.\nWe're done!\n");
    Textures textures{{"Material"}, {0, 0, 0, 0, 0, 0}, {}};
    EXPECT_EQ(readFile(dir / "cube.orf"), expectedRoom(cubeVerts(), cubeFaces(), &textures));
}

struct NamesCase {
    std::vector<std::string> args;
    const char* input;  // the file the program must open
    const char* output; // the room file it must write
    bool announced;     // prints the "Using ... for output" line
};

TEST(Cli, NamesTheFilesAsTheUserExpects)
{
    const NamesCase cases[] = {
        {{"cube.obj"}, "cube.obj", "cube.orf", true},
        {{"cube.x"}, "cube.x", "cube.orf", true},
        {{"cube", "out"}, "cube.x", "out.orf", false},
        {{"cube", "out.bin"}, "cube.x", "out.bin", false},
        {{"cube", "out.bin", "third", "fourth"}, "cube.x", "out.bin", false},
    };
    for (const NamesCase& c : cases) {
        TempDir dir;
        writeFile(dir / c.input, cubeText());
        RunResult run = runTovrek(dir, c.args);
        EXPECT_EQ(run.status, 0) << c.args[0];
        EXPECT_EQ(run.out, (c.announced ? "Using " + std::string(c.output) + " for output\n" : "") + kDone) << c.args[0];
        EXPECT_EQ(readFile(dir / c.output), cubeRoom()) << c.args[0];
        EXPECT_EQ(dir.names().size(), 2u) << c.args[0];
    }
}

// Files from Windows come with CR LF line ends; a carriage return that is not
// part of a CR LF pair stays in the text and reads as white space.
TEST(Cli, LineEndsOfEveryKindGiveTheSameRoom)
{
    for (const std::string end : {"\r\n", "\r\r\n"}) {
        TempDir dir;
        std::string text;
        for (char c : cubeText())
            text += c == '\n' ? end : std::string(1, c);
        writeFile(dir / "cube.x", text);
        RunResult run = runTovrek(dir, {"cube.x", "cube.orf"});
        EXPECT_EQ(run.status, 0) << end.size();
        EXPECT_EQ(run.out, kDone) << end.size();
        EXPECT_EQ(readFile(dir / "cube.orf"), cubeRoom()) << end.size();
    }
}

// The text ends at the file's first NUL byte: what follows is not read, and a
// second mesh there does not count.
TEST(Cli, TheTextEndsAtItsFirstNul)
{
    TempDir dir;
    writeFile(dir / "cube.x", cubeText() + std::string(1, '\0') + "\nMesh {\n1;\n0;0;0;;\n0;;\nMeshMaterialList {\n}\n");
    RunResult run = runTovrek(dir, {"cube.x", "cube.orf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kDone);
    EXPECT_EQ(readFile(dir / "cube.orf"), cubeRoom());
    std::string text = cubeText();
    text.insert(text.find("MeshMaterialList"), 1, '\0');
    writeFile(dir / "cut.x", text);
    run = runTovrek(dir, {"cut.x", "cut.orf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kStrange);
    EXPECT_FALSE(fs::exists(dir / "cut.orf"));
    // Cut inside the material list, past what the input check looks for:
    // the reader meets the end of the text there, not the NUL.
    text = cubeText();
    text.insert(text.find("0,\n", text.find("MeshMaterialList {\n1;")) + 3, 1, '\0');
    writeFile(dir / "list.x", text);
    run = runTovrek(dir, {"--textures", "list.x"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Using list.orf for output\nFound 8 vertices\nFound 6 faces\n"
                       "list.x:83: the material index count is larger than the rest of the file could hold\n");
    EXPECT_FALSE(fs::exists(dir / "list.orf"));
}

TEST(Cli, SecondMeshIsReportedAndLeftOut)
{
    TempDir dir;
    std::string text = cubeText();
    writeFile(dir / "two.x", text + "Mesh {\n1;\n0;0;0;;\n0;;\nMeshMaterialList {\n}\n}\n");
    RunResult run = runTovrek(dir, {"two"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Using two.orf for output\n"
                       "File contains more than one Meshes.\nOnly the first object will be converted. \n"
                       "Please edit the .x file for more objects.\n" + kDone);
    EXPECT_EQ(readFile(dir / "two.orf"), cubeRoom());
}

TEST(Cli, RoomOverTheEditorsLimitsIsWrittenWithWarnings)
{
    TempDir dir;
    std::string text = "xof 0302txt 0032\nMesh {\n10001;\n";
    for (int i = 0; i < 10000; ++i)
        text += std::to_string(i) + ".0; 1.0; -1.0;,\n";
    text += "0; 0; 0;;\n3001;\n";
    for (int i = 0; i < 3000; ++i)
        text += "3; 0, 1, 2;,\n";
    text += "65;";
    for (int i = 0; i < 65; ++i)
        text += (i ? ", " : " ") + std::to_string(i);
    text += ";;\nMeshMaterialList {\n}\n";
    writeFile(dir / "big.x", text);
    RunResult run = runTovrek(dir, {"big.x", "big.orf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Found 10001 vertices\nFound 3001 faces\n"
                       "Warning: the room has 10001 vertices; the level editor takes at most 10000.\n"
                       "Warning: the room has 3001 faces; the level editor takes at most 3000.\n"
                       "Warning: the room has a face of 65 corners; the level editor takes at most 64 per face.\n"
                       "We're done!\n");
    EXPECT_EQ(readFile(dir / "big.orf").size(), 44u + 12 * 10001 + 3000 * (19 + 90) + 19 + 30 * 65);
}

// A room within the editor's limits whose faces chunk is shorter than the
// writer's buffer but ends past it: once written with every face zeroed.
TEST(Cli, RoomOfAboutOneMegabyteIsWrittenWhole)
{
    std::vector<mvertex> verts;
    std::vector<std::vector<int>> faces;
    std::string text = "xof 0302txt 0032\nMesh {\n10000;\n";
    for (int i = 0; i < 10000; ++i) {
        verts.push_back(mvertex{float(i % 100), float(i / 100) * 0.5f, -float(i % 7)});
        text += std::to_string(i % 100) + ".0; " + std::to_string(i / 100 * 0.5) + "; -" + std::to_string(i % 7) +
                (i + 1 < 10000 ? ";,\n" : ";;\n");
    }
    text += "3000;\n";
    for (int f = 0; f < 3000; ++f) {
        faces.emplace_back();
        text += "10;";
        for (int t = 0; t < 10; ++t) {
            faces.back().push_back((f * 3 + t * 11) % 10000);
            text += " " + std::to_string(faces.back().back()) + (t < 9 ? "," : ";");
        }
        text += f + 1 < 3000 ? ",\n" : ";\n";
    }
    text += "MeshMaterialList {\n}\n";
    TempDir dir;
    writeFile(dir / "hall.x", text);
    RunResult run = runTovrek(dir, {"hall"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Using hall.orf for output\nFound 10000 vertices\nFound 3000 faces\nWe're done!\n");
    Bytes room = readFile(dir / "hall.orf");
    ASSERT_EQ(room.size(), 1077044u);
    EXPECT_TRUE(room == expectedRoom(verts, faces));
}

TEST(Cli, ExistingOutputIsReplacedWhole)
{
    // Anything but DirectX text is replaced, also what begins almost like it.
    for (const std::string& earlier : {std::string(100000, 'z'), std::string("xof"), std::string("xoff the record")}) {
        TempDir dir;
        writeFile(dir / "cube.x", cubeText());
        writeFile(dir / "cube.orf", earlier);
        RunResult run = runTovrek(dir, {"cube"});
        EXPECT_EQ(run.status, 0) << earlier.substr(0, 20);
        EXPECT_EQ(readFile(dir / "cube.orf"), cubeRoom()) << earlier.substr(0, 20);
    }
}

// The room goes to a file created new beside its name: never a file another
// run holds, and never through a link that someone left under that name.
TEST(Cli, TheTemporaryFileIsNeverShared)
{
    TempDir dir;
    writeFile(dir / "cube.x", cubeText());
    writeFile(dir / "cube.orf.tovrek-tmp", "another run's room");
    std::vector<std::string> names = {"cube.orf", "cube.orf.tovrek-tmp", "cube.x"};
#ifndef _WIN32
    fs::create_symlink(dir / "elsewhere", dir / "cube.orf.tovrek-tmp1");
    names = {"cube.orf", "cube.orf.tovrek-tmp", "cube.orf.tovrek-tmp1", "cube.x"};
#endif
    RunResult run = runTovrek(dir, {"cube"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir / "cube.orf"), cubeRoom());
    EXPECT_EQ(readText(dir / "cube.orf.tovrek-tmp"), "another run's room");
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_EQ(dir.names(), names);
}

// A hundred leftovers of killed runs stop a run: it says so, writes nothing
// and leaves them as they were.
TEST(Cli, EveryTemporaryNameTakenIsAMessage)
{
    TempDir dir;
    writeFile(dir / "cube.x", cubeText());
    std::vector<std::string> names = {"cube.x"};
    for (int n = 0; n < 100; ++n) {
        std::string name = "out.orf.tovrek-tmp" + (n ? std::to_string(n) : "");
        writeFile(dir / name, "leftover " + std::to_string(n));
        names.push_back(name);
    }
    RunResult run = runTovrek(dir, {"cube.x", "out.orf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kDone.substr(0, kDone.find("We're")) +
                           "out.orf: cannot create the room file: the temporary names out.orf.tovrek-tmp to "
                           "out.orf.tovrek-tmp99 are all taken by files left over from runs that were killed; "
                           "those files may be deleted\n");
    EXPECT_EQ(dir.names(), sorted(names));
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(readText(dir / ("out.orf.tovrek-tmp" + (n ? std::to_string(n) : ""))), "leftover " + std::to_string(n));
}

// Names in the user's own script work as input, as output and as a folder,
// whatever the system's code page, and show on the console as typed.
TEST(Cli, NamesInEveryScript)
{
#ifdef _WIN32
    const std::string sep = "\\";
#else
    const std::string sep = "/";
#endif
    const std::string names[] = {"部屋", "комната", "Pokoje Łukasza", "Türme", "Š Œ – €"};
    const std::string text = cubeText();
    for (const std::string& name : names) {
        {
            TempDir dir;
            writeFile(dir / (name + ".x"), text);
            RunResult run = runTovrek(dir, {name});
            EXPECT_EQ(run.status, 0) << name << " as input";
            EXPECT_EQ(run.out, "Using " + name + ".orf for output\n" + kDone) << name << " as input";
            EXPECT_EQ(readFile(dir / (name + ".orf")), cubeRoom()) << name << " as input";
            EXPECT_EQ(dir.names(), sorted({name + ".orf", name + ".x"})) << name << " as input";
        }
        {
            TempDir dir;
            writeFile(dir / "cube.x", text);
            RunResult run = runTovrek(dir, {"cube.x", name});
            EXPECT_EQ(run.status, 0) << name << " as output";
            EXPECT_EQ(run.out, kDone) << name << " as output";
            EXPECT_EQ(readFile(dir / (name + ".orf")), cubeRoom()) << name << " as output";
            EXPECT_EQ(dir.names(), sorted({"cube.x", name + ".orf"})) << name << " as output";
        }
        {
            TempDir dir;
            fs::create_directory(dir / name);
            writeFile(dir / name / "sala.x", text);
            RunResult run = runTovrek(dir, {name + sep + "sala"});
            EXPECT_EQ(run.status, 0) << name << " as folder";
            EXPECT_EQ(run.out, "Using " + name + sep + "sala.orf for output\n" + kDone) << name << " as folder";
            EXPECT_EQ(readFile(dir / name / "sala.orf"), cubeRoom()) << name << " as folder";
        }
    }
}

TEST(Cli, NamesLongerThan999CharactersWork)
{
    TempDir dir;
    std::string folder;
    for (int i = 0; i < 6; ++i)
        folder += (i ? "/" : "") + std::string(200, char('a' + i));
    fs::create_directories(dir / folder);
    writeFile(dir / folder / "cube.x", cubeText());
    RunResult run = runTovrek(dir, {folder + "/cube"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Using " + folder + "/cube.orf for output\n" + kDone);
    EXPECT_EQ(readFile(dir / folder / "cube.orf"), cubeRoom());
}

#ifdef __linux__
// A file that opens but fails to read, as a bad sector does: this process's
// memory file cannot be read from its start.
TEST(Cli, AFailedReadIsAMessageAndKeepsTheEarlierRoom)
{
    TempDir dir;
    fs::create_symlink("/proc/self/mem", dir / "room.x");
    writeFile(dir / "room.orf", "the earlier room");
    RunResult run = runTovrek(dir, {"room"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Using room.orf for output\nroom.x: reading it failed\n");
    EXPECT_EQ(readText(dir / "room.orf"), "the earlier room");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"room.orf", "room.x"}));
}
#endif

#ifndef _WIN32
// A write that fails part way (here: the file size limit) must not leave a
// half-written room, must keep an earlier room, and must leave no temporary file.
TEST(Cli, FailedWriteKeepsTheEarlierRoomAndLeavesNoTemporaryFile)
{
    TempDir dir;
    std::string text = "xof\nMesh {\n3000;\n";
    for (int i = 0; i < 3000; ++i)
        text += "1.0; 2.0; 3.0" + std::string(i + 1 < 3000 ? ";,\n" : ";;\n");
    text += "0;;\nMeshMaterialList {\n}\n";
    writeFile(dir / "big.x", text);
    writeFile(dir / "big.orf", "the earlier room");

    RunResult run = runTovrek(dir, {"big.x", "big.orf"}, "ulimit -f 8; trap '' XFSZ; ");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Found 3000 vertices\nFound 0 faces\n"
                       "Warning: the room has 3000 vertices and 0 faces; the level editor cannot load a room without "
                       "both.\n"
                       "big.orf: writing the room file failed (is the disk full?); no room file was written\n");
    EXPECT_EQ(readText(dir / "big.orf"), "the earlier room");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.orf", "big.x"}));
}

// Ctrl+C or a request to terminate during a long conversion: the run ends
// as interrupted, and leaves neither a room file nor its temporary file.
TEST(Cli, InterruptedRunLeavesNoFiles)
{
    // About 200 MB of room from 13 MB of text: still being written when the signal comes.
    std::string text = "xof\nMesh {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n26000;\n";
    std::string face = "255;";
    for (int t = 0; t < 255; ++t)
        face += std::to_string(t % 3) + (t < 254 ? "," : ";");
    for (int f = 0; f < 26000; ++f)
        text += face + (f < 25999 ? ",\n" : ";\n");
    text += "MeshMaterialList {\n}\n";

    for (int sig : {SIGINT, SIGTERM}) {
        TempDir dir;
        writeFile(dir / "big.x", text);
        std::string in = (dir / "big.x").string(), out = (dir / "big.orf").string();
        char* argv[] = {const_cast<char*>(TOVREK_EXE), &in[0], &out[0], nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults; // as from a terminal, whatever this test inherited
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, TOVREK_EXE, &actions, &attr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);

        // Once the first megabyte is in the temporary file, the writing is under way.
        std::error_code ec;
        int status = 0;
        bool exited = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fs::file_size(dir / "big.orf.tovrek-tmp", ec) < (1u << 20) || ec) {
            exited = waitpid(pid, &status, WNOHANG) == pid;
            if (exited || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(exited) << "the conversion ended before the signal";
        kill(pid, sig);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"big.x"}) << "signal " << sig;
    }
}

// AddressSanitizer reserves far more address space than these limits allow.
#if defined(__SANITIZE_ADDRESS__)
#define TOVREK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVREK_ASAN 1
#endif
#endif

// Too little memory is a message and status 1, for the text and for the mesh.
TEST(Cli, TooLittleMemoryIsAMessage)
{
#ifdef TOVREK_ASAN
    GTEST_SKIP() << "the address space limit leaves AddressSanitizer no room";
#endif
    TempDir dir;
    // 1 GB that takes no disk: more than the limit lets the program hold.
    writeFile(dir / "huge.x", "");
    fs::resize_file(dir / "huge.x", 1 << 30);
    // 40 MB of text that holds a vertex count whose array needs 80 MB.
    const size_t rest = 40000000;
    writeFile(dir / "many.x", "xof\nMesh {\n" + std::to_string(rest / 6) + ";\n" + std::string(rest, ' ') +
                                  "\nMeshMaterialList {\n}\n");
    RunResult huge = runTovrek(dir, {"huge.x", "huge.orf"}, "ulimit -v 100000; ");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.out, "huge.x: cannot read it: it is too large for this computer's memory\n");
    RunResult many = runTovrek(dir, {"many.x", "many.orf"}, "ulimit -v 100000; ");
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(many.out, "Found 6666666 vertices\nmany.x: the mesh is too large for this computer's memory\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"huge.x", "many.x"}));
}
#endif

#ifdef _WIN32
// scripts/test-windows runs these tests again under other system code pages;
// this makes sure that Wine really ran them there.
TEST(Cli, RunsInTheCodePageAsked)
{
    const char* asked = std::getenv("TOVREK_CODE_PAGE");
    if (!asked)
        GTEST_SKIP() << "TOVREK_CODE_PAGE names no code page";
    EXPECT_EQ(GetACP(), UINT(std::atoi(asked)));
}

// When the room file cannot take the output's name, the message says why.
TEST(Cli, ReplacingFailsWithTheSystemsReasonOnWindows)
{
    // A device name is refused before anything opens it.
    for (const char* device : {"con.orf", "nul", "AUX.orf", "lpt1", "Com3.room.orf"}) {
        TempDir dir;
        writeFile(dir / "cube.x", cubeText());
        RunResult run = runTovrek(dir, {"cube.x", device});
        EXPECT_EQ(run.status, 1) << device;
        std::string name = std::string(device) + (std::strchr(device, '.') ? "" : ".orf");
        EXPECT_EQ(run.out, name + ": cannot create the room file: it is the name of a device on Windows, not of a file\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"cube.x"}) << device;
    }

    const std::string done = "Found 8 vertices\nFound 6 faces\n";
    TempDir dir;
    writeFile(dir / "cube.x", cubeText());
    writeFile(dir / "held.orf", "the earlier room");
    std::FILE* held = _wfsopen((dir / "held.orf").c_str(), L"rb", _SH_DENYRW); // as another program holds it
    ASSERT_NE(held, nullptr);
    RunResult run = runTovrek(dir, {"cube.x", "held.orf"});
    std::fclose(held);
    EXPECT_EQ(run.status, 1);
    const std::string why = "held.orf: cannot put the new room file in place of this name: ";
    EXPECT_EQ(run.out.find(done + why), 0u) << run.out;
    EXPECT_NE(run.out.find("open in another program"), std::string::npos) << run.out;
    EXPECT_EQ(readText(dir / "held.orf"), "the earlier room");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"cube.x", "held.orf"}));
}

// On Windows a backslash separates folders, and the "." of a folder name ends
// the derived output name: the room lands in the folder the user runs from.
TEST(Cli, BackslashPathsNameFoldersOnWindows)
{
    struct BackslashCase {
        const char* where; // folder to run in, below the test folder
        const char* arg;
        const char* input;  // below the test folder
        const char* output; // below the test folder
    };
    const BackslashCase cases[] = {
        {".", "old.files\\cube", "old.files/cube", "old.orf"},
        {".", "my.dir\\cube.x", "my.dir/cube.x", "my.orf"},
        {"sub", "..\\cube", "cube", "sub/.orf"},
    };
    for (const BackslashCase& c : cases) {
        TempDir dir;
        fs::create_directories((dir / c.input).parent_path());
        fs::create_directories(dir / c.where);
        writeFile(dir / c.input, cubeText());
        RunResult run = runTovrek(dir / c.where, {c.arg});
        EXPECT_EQ(run.status, 0) << c.arg;
        EXPECT_EQ(run.out, "Using " + fs::path(c.output).filename().string() + " for output\n" + kDone) << c.arg;
        EXPECT_EQ(readFile(dir / c.output), cubeRoom()) << c.arg;
    }
}
#endif
