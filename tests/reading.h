// The readings of a text that the reader's tests and the fuzz target ask for,
// and the one comparison that holds two readings of a text alike.
#pragma once

#include "xmesh/xmesh.h"

#include <cstring>
#include <string>
#include <vector>

const ReadOptions kPlain{};
const ReadOptions kTextured{true, false};
const ReadOptions kTexturedWelded{true, true};

// The same reading with every spelling read by the general reading alone.
inline ReadOptions withoutScans(ReadOptions options)
{
    options.test_without_scans = true;
    return options;
}

// What one reading of a text gave.
struct Reading {
    bool ok = false;
    mdata md;
    ReadError err;
};

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Where two readings of a text differ, in a few words; empty where they agree:
// the same refusal, at the same line in the same words, or the same mesh, down
// to the bits of every float.
inline std::string difference(const Reading& a, const Reading& b)
{
    if (a.ok != b.ok)
        return "one reads the text, the other refuses it";
    if (a.err.line != b.err.line || a.err.what != b.err.what)
        return "they refuse it differently";
    if (a.md.numverts != b.md.numverts || !sameBits(a.md.verts, b.md.verts))
        return "the vertices differ";
    if (a.md.numfaces != b.md.numfaces || !sameBits(a.md.faces, b.md.faces) || a.md.face_verts != b.md.face_verts ||
        a.md.maxnumvertsinface != b.md.maxnumvertsinface)
        return "the faces differ";
    if (a.md.textured != b.md.textured || a.md.textures != b.md.textures || a.md.face_textures != b.md.face_textures)
        return "the textures differ";
    if (!sameBits(a.md.uvs, b.md.uvs))
        return "the u, v differ";
    return "";
}
