// Helpers shared by the tests: byte builders, temporary folders and running
// the built program the way a user does.
#pragma once

#include "driver/mdata.h"
#include "driver/platform.h"
#include "room/roomread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

// Little-endian values, spelled out byte by byte.
struct ByteWriter {
    Bytes out;
    ByteWriter& u8(unsigned v) { out.push_back((unsigned char)v); return *this; }
    ByteWriter& i16(int32_t v) { return u8(v & 0xff).u8((v >> 8) & 0xff); }
    ByteWriter& i32(int32_t v) { return i16(v & 0xffff).i16(int32_t(uint32_t(v) >> 16)); }
    ByteWriter& f32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return i32(int32_t(bits));
    }
};

// What a textured room adds: the texture chunk's names, each face's texture
// and each face's corners' u, v.
struct Textures {
    std::vector<std::string> names;
    std::vector<int> faces;
    std::vector<std::vector<muv>> uvs;
};

// The room file for a mesh, laid out field by field as the level editor reads
// it; with `textures`, the textured layout.
inline Bytes expectedRoom(const std::vector<mvertex>& verts, const std::vector<std::vector<int>>& faces,
                          const Textures* textures = nullptr)
{
    int32_t facebytes = 0, namebytes = 4;
    for (const auto& f : faces)
        facebytes += 19 + 30 * int32_t(f.size());
    ByteWriter w;
    w.i32(5).i32(12).i32(4).i32(int32_t(verts.size())).i32(int32_t(faces.size()));
    w.i32(1).i32(12 * int32_t(verts.size()));
    for (const mvertex& v : verts)
        w.f32(v.x).f32(v.y).f32(v.z);
    if (textures) {
        for (const std::string& name : textures->names)
            namebytes += int32_t(name.size()) + 1;
        w.i32(4).i32(namebytes).i32(int32_t(textures->names.size()));
        for (const std::string& name : textures->names) {
            for (char c : name)
                w.u8((unsigned char)c);
            w.u8(0);
        }
    }
    w.i32(2).i32(facebytes);
    for (size_t i = 0; i < faces.size(); ++i) {
        w.u8(4).i32(int32_t(faces[i].size())).f32(0).f32(0).f32(0).i16(textures ? textures->faces[i] : 0);
        for (size_t t = 0; t < faces[i].size(); ++t) {
            muv uv = textures && !textures->uvs.empty() ? textures->uvs[i][t] : muv{1, 1};
            w.i16(faces[i][t]).f32(uv.u).f32(uv.v).f32(0).f32(0).f32(0).f32(0).f32(1);
        }
    }
    w.i32(3).i32(4);
    return w.out;
}

inline Bytes readFile(const fs::path& path)
{
    Bytes bytes;
    if (std::FILE* in = OpenFile(path, "rb")) {
        unsigned char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(in);
    }
    return bytes;
}

inline std::string readText(const fs::path& path)
{
    Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

inline void writeFile(const fs::path& path, const std::string& text)
{
    std::FILE* out = OpenFile(path, "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0)
        throw std::runtime_error("cannot write " + path.u8string());
}

// A fresh folder for one test, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::random_device rd;
        path = fs::temp_directory_path() / ("tovrek-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Names are UTF-8, as the program holds them, on every system.
    fs::path operator/(const std::string& name) const { return path / fs::u8path(name); }
    operator const fs::path&() const { return path; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(path))
            all.push_back(entry.path().filename().u8string());
        std::sort(all.begin(), all.end());
        return all;
    }
};

struct RunResult {
    int status = -1;
    std::string out; // everything the program printed
};

inline std::string quoteArg(const std::string& arg)
{
#ifdef _WIN32
    return "\"" + arg + "\"";
#else
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
#endif
}

// Runs the built program in `dir` with `args` (UTF-8), as a user would from a
// shell. `setup` goes before the command (POSIX shells only), such as a ulimit.
inline RunResult runTovrek(const fs::path& dir, const std::vector<std::string>& args, const std::string& setup = "")
{
    fs::path log = dir.parent_path() / (dir.filename().u8string() + ".console");
#ifdef _WIN32
    (void)setup;
    std::string cmd = "cd /d " + quoteArg(dir.u8string()) + " && " + quoteArg(TOVREK_EXE);
#else
    std::string cmd = "cd " + quoteArg(dir.u8string()) + " && " + setup + quoteArg(TOVREK_EXE);
#endif
    for (const std::string& arg : args)
        cmd += " " + quoteArg(arg);
    cmd += " > " + quoteArg(log.u8string()) + " 2>&1";
    RunResult run;
#ifdef _WIN32
    // cmd /c drops the outer pair of quotes; the wide call keeps every name whole.
    // Under Wine a process now and then fails to start on a busy machine:
    // _wsystem gives -1 with errno set when cmd.exe did not start, and cmd.exe
    // gives 9009 when tovrek.exe did not. Either way tovrek never ran (it never
    // exits with either), so the run is tried again, and the log says so.
    for (int attempt = 1;; ++attempt) {
        errno = 0;
        run.status = _wsystem(FilePath("\"" + cmd + "\"").c_str()); // the command in UTF-16
        bool cmdFailed = run.status == -1 && errno != 0;
        if (!(cmdFailed || run.status == 9009) || attempt == 5)
            break;
        std::fprintf(stderr, "runTovrek: %s did not start; trying again\n", cmdFailed ? "cmd.exe" : "tovrek.exe");
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
    }
#else
    int raw = std::system(cmd.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
    run.out = readText(log);
    std::error_code ec;
    fs::remove(log, ec);
    return run;
}

// The mesh of examples/cube.x.
inline std::vector<mvertex> cubeVerts()
{
    return {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1},
            {1, 0.999999f, 1}, {0.999999f, -1.000001f, 1}, {-1, -1, 1}, {-1, 1, 1}};
}

inline std::vector<std::vector<int>> cubeFaces()
{
    return {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {4, 0, 3, 7}};
}

inline std::string cubeText()
{
    return readText(fs::path(TOVREK_EXAMPLES) / "cube.x");
}

inline mdata makeMesh(const std::vector<mvertex>& verts, const std::vector<std::vector<int>>& faces)
{
    mdata md;
    md.numverts = int32_t(verts.size());
    md.numfaces = int32_t(faces.size());
    md.verts = verts;
    md.normals.assign(verts.size(), mvertex{0, 0, 0});
    for (const auto& f : faces) {
        md.faces.push_back(mface{int32_t(f.size()), int32_t(md.face_verts.size())});
        md.face_verts.insert(md.face_verts.end(), f.begin(), f.end());
        md.maxnumvertsinface = std::max(md.maxnumvertsinface, int32_t(f.size()));
    }
    return md;
}
