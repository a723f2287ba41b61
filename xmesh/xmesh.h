// The mesh text reader: the first mesh block of a DirectX .x text, as
// Blender 2.42a's exporter writes it, read into a mesh record. It works on the
// text in memory, never reads past its end and never ends the process.
#pragma once

#include "driver/mdata.h"

#include <string>
#include <string_view>

// "Mesh {" at the very start of a line: an indented or named header is not it.
constexpr std::string_view MESH_MARKER = "\nMesh {";

struct ReadError {
    int line = 0;     // line of the text, from 1, where reading stopped
    std::string what; // what was expected there and what stood there instead
};

// What one pass over a loaded file finds: its text, which ends at its first
// NUL byte or else at the file's end, and the landmarks the input check looks
// for: the first mesh marker, the first "MeshMaterialList" after it, and the
// first mesh marker after that, as offsets into the text; npos for each one
// the text lacks.
struct TextScan {
    std::string_view text;
    size_t marker = std::string_view::npos;
    size_t list = std::string_view::npos;
    size_t second = std::string_view::npos;
};

// Scans the file once, a stretch small enough for the processor's caches at
// a time, for all of these: the file is large, the landmarks rare.
TextScan ScanText(std::string_view file);

// Looks the text over before it is read, by what ScanText found in it: false
// when it has no mesh marker or no material list after it. Prints a warning
// when another mesh follows the material list, since only the first mesh is
// converted.
bool TestInfile(const TextScan& scan);

// The same for a text not yet scanned.
bool TestInfile(std::string_view puf);

// What to read besides the vertices and the faces.
struct ReadOptions {
    bool textures = false; // the mesh's texture coordinates and material list, for a textured room
    bool weld = false;     // the vertices are to be welded: indices beyond MAX_ROOM_INDEX are left to that
    // A test seam: common spellings (the face line, the material index, a
    // short decimal) are read by scans of their own, which this turns off, so
    // that tests can hold them against the general reading, which reads every
    // text alike.
    bool test_without_scans = false;
};

// Reads the first mesh block into `md`, printing the vertex and face counts
// (and the textures) as it meets them. False, with `err` filled, when the text
// does not state a mesh that a room file can carry as it stands.
bool DateiLesen(mdata* md, std::string_view puf, ReadError* err, const ReadOptions& options = ReadOptions());

// The largest corner count of any face, at least 0.
int32_t detectmaxnumvertsinface(const mdata* md);
