// tovrek: converts the first mesh of a DirectX .x text file, as Blender 2.42a
// exports it, into a room file for the Descent 3 level editor.
#include "driver/driver.h"
#include "driver/platform.h"
#include "room/room.h"
#include "room/weld.h"
#include "xmesh/xmesh.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

static void hilfe()
{
    std::printf("Version 0.9.0a :)\n");
    std::printf("usage: tovrek in out. Existing files will be overwritten\n\n");
    std::printf("Tested with \n   blender 2.42a directx export (output)    \nand \n"
                "   D3 Leve Editor Version 1.1  [Beta 10 | Brell P.0_1_35] (input)\n\n");
    std::printf("\nProblem: extra vertices from .x files.\nWhen the editor crashes, use file/open/ Descent 3 Room\n");
    std::printf("Then file/remove extra vertices.\nNow file/new/ new level - Import room should work.\n");
    std::printf("\nProblem: imported Rooms to small for the editor\n"
                "Fix with file / scale mine while in world view).\n");
    std::printf("\nProblem: not showing textures properly \n");
    std::printf("Can be fixed in the texture bar. (Align. Marked faces. Defaults UVs).\n\n\n");
    std::printf("tovrek turns one Blender mesh into one Descent 3 room.\n");
    std::printf("Made for the level designers who build with both.\n");
}

// Every failure ends the same way: its message on the console, then status 1.
[[noreturn]] static void fail(const std::string& message)
{
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    std::exit(1);
}

// A failure about one file: "NAME: why", or "NAME:LINE: why" for a line of the input.
[[noreturn]] static void fail(const std::string& name, const std::string& why, int line = 0)
{
    fail(name + (line ? ":" + std::to_string(line) : "") + ": " + why + "\n");
}

[[noreturn]] static void leave()
{
    fail("file looks strange. I leave\n\n");
}

// Sets the option that `arg` names; false where it names none.
static bool takeOption(const std::string& arg, ReadOptions& options)
{
    if (arg == "--textures")
        options.textures = true;
    else if (arg == "--weld")
        options.weld = true;
    else
        return false;
    return true;
}

// The whole run, from the command line to the exit status.
static int run(const std::vector<std::string>& args)
{
    // The options come before the input name. An output name that looks like
    // one is refused too: it would be an option in the wrong place, or a typing error.
    const std::string usage = "usage: tovrek [--textures] [--weld] in [out]\n";
    ReadOptions options;
    size_t in = 1;
    const std::string unknown = ": no such option; the options are --textures and --weld\n" + usage;
    for (; in < args.size() && args[in].compare(0, 2, "--") == 0; ++in) {
        // Asked for, they are the whole run.
        if (args[in] == "--help") {
            hilfe();
            return 0;
        }
        if (args[in] == "--version") {
            std::printf("tovrek %s\n", TOVREK_VERSION);
            return 0;
        }
        if (!takeOption(args[in], options))
            fail(args[in] + unknown);
    }
    if (args.size() <= in) {
        hilfe();
        return 1;
    }
    ReadOptions misplaced;
    if (args.size() > in + 1 && args[in + 1].compare(0, 2, "--") == 0) {
        const std::string& arg = args[in + 1];
        bool option = takeOption(arg, misplaced) || arg == "--help" || arg == "--version";
        fail(arg + (option ? ": the options come before the input name\n" + usage : unknown));
    }

    std::string indatname, outdatname;
    if (DeriveNames(args[in].c_str(), args.size() > in + 1 ? args[in + 1].c_str() : nullptr, indatname, outdatname))
        std::printf("Using %s for output\n", outdatname.c_str());

    // Opening such a name opens a device, which may never answer.
    if (IsDeviceName(FilePath(outdatname)))
        fail(outdatname, "cannot create the room file: it is the name of a device on Windows, not of a file");

    // Each stage says why it stops, and where in the input; the message is
    // made here. Running out of memory stops whichever stage is running.
    const std::string* at = &indatname;
    std::string tooLarge = "cannot read it: it is too large for this computer's memory";
    try {
        TextBuffer puf;
        std::string why;
        LoadResult loaded = LoadText(indatname, puf, why);
        if (loaded == LoadResult::not_found)
            fail("file not found\n");
        if (loaded == LoadResult::failed)
            fail(indatname, why);

        // The room file would replace the very text it was made from.
        if (SameFile(indatname, outdatname))
            fail(outdatname, "this is the input file; name another output file");
        // Two .x files dropped onto the program at once arrive as input and output.
        if (IsDirectXText(outdatname))
            fail(outdatname, "this is a DirectX text file, not a room file; name another output file");

        // One pass finds where the text ends and what the input check looks for.
        TextScan scan = ScanText(puf.text);
        if (!TestInfile(scan))
            leave();

        tooLarge = "the mesh is too large for this computer's memory";
        mdata md;
        ReadError err;
        if (!DateiLesen(&md, scan.text, &err, options))
            fail(indatname, err.what, err.line);
        if (options.weld && !Weld(&md, why))
            fail(indatname, why);
        WarnRoomLimits(&md);
        WarnTextures(&md);

        at = &outdatname;
        tooLarge = "the room is too large for this computer's memory" + std::string(NOTHING_WRITTEN);
        if (!SaveRoom(outdatname.c_str(), &md, why))
            fail(outdatname, why);
    } catch (const std::bad_alloc&) {
        fail(*at, tooLarge);
    }
    return 0;
}

#ifdef _WIN32
// Windows hands the names over in UTF-16. The program holds them in UTF-8, so
// that a name in any script reaches the files whole and shows on the console.
int wmain(int argc, wchar_t** wargv)
{
    SetUpConsole();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(Utf8(wargv[i]));
    return run(args);
}
#else
int main(int argc, char** argv)
{
    SetUpConsole();
    return run(std::vector<std::string>(argv, argv + argc));
}
#endif
