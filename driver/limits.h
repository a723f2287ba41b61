// What a room file and the level editor can take, and the words for a room
// beyond the editor's limits. The Blender add-on states the same values and
// words under the same names in blender/io_export_tovrek/limits.py, and
// tests/test_limits.py holds the two equal.
#pragma once

#include <cstdint>

// The room file keeps a vertex index in a 16-bit field that the level editor
// reads as signed: a larger index lands outside its vertex array.
constexpr int32_t MAX_ROOM_INDEX = 32767;
// The level editor keeps a face's corner count in one byte: a larger count
// loads cut to 8 bits, and the rest of the room is read out of step.
constexpr int32_t MAX_ROOM_CORNERS = 255;

// What the level editor is built for: a larger room loads, but corrupts its
// memory later.
constexpr int32_t EDITOR_MAX_VERTS = 10000;
constexpr int32_t EDITOR_MAX_FACES = 3000;
constexpr int32_t EDITOR_MAX_CORNERS = 64;

// The level editor's table of texture names holds 3100 (2800 in builds before
// late 2001) and is not checked: a longer list overruns it.
constexpr int32_t EDITOR_MAX_TEXTURES = 2800;
// The level editor keeps this many bytes of a texture's name.
constexpr int32_t MAX_TEXTURE_NAME = 34;
// The extensions of image files, which a texture's file name drops, in any
// case, to give the name of the level editor's texture page.
constexpr const char* IMAGE_EXTENSIONS[] = {".png", ".tga", ".jpg", ".jpeg", ".bmp", ".dds", ".ogf"};

// A warning for each of those limits that a room exceeds: the room's count,
// then the limit.
constexpr char TOO_MANY_VERTS[] = "the room has %d vertices; the level editor takes at most %d.";
constexpr char TOO_MANY_FACES[] = "the room has %d faces; the level editor takes at most %d.";
constexpr char TOO_MANY_CORNERS[] = "the room has a face of %d corners; the level editor takes at most %d per face.";
// A room without vertices or faces: the level editor's loader stops on it.
constexpr char EMPTY_ROOM[] = "the room has %d vertices and %d faces; the level editor cannot load a room without both.";

// A texture name longer than MAX_TEXTURE_NAME: the name, the limit, what is kept.
constexpr char LONG_TEXTURE_NAME[] = "the texture name \"%s\" is longer than %d bytes; the level editor keeps \"%s\".";
// Textures without texture coordinates.
constexpr char NO_TEXTURE_COORDS[] =
    "the mesh has no texture coordinates (no UV map), so each face shows one texel of its texture until the mesh is unwrapped.";
