// The room file writer: a mesh record as a chunked room file for the level editor.
#pragma once

#include "driver/mdata.h"
#include "room/cfile.h"
#include "driver/limits.h"

#include <cstdint>
#include <string>

const int32_t ROOM_HEADER_CHUNK = 5;
const int32_t ROOM_VERTEX_CHUNK = 1;
const int32_t ROOM_FACES_CHUNK = 2;
const int32_t ROOM_END_CHUNK = 3;
const int32_t ROOM_TEXTURE_CHUNK = 4; // written only for a textured room, before the faces
const int32_t ROOMFILE_VERSION = 4;
const int32_t LIGHT_MULTIPLE_DEFAULT = 4;
const int32_t TEXTURE_DEFAULT = 0;

// The size in bytes of the room file for `md`.
int64_t RoomFileSize(const mdata* md);

// Lays out the whole room file in `file`.
void WriteRoom(CFILE* file, const mdata* md);

// Prints one warning line: "Warning: ", then the format's text. Every warning
// of the run is printed so; the Blender add-on's TOVREK_WARNING (export_x.py)
// is its twin, which tells a warning from the rest of the report.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Warn(const char* format, ...);

// Prints one warning line for each of the editor's limits that the mesh exceeds.
void WarnRoomLimits(const mdata* md);

// Prints a warning for each texture name that the level editor cuts short,
// and one where a textured mesh has no texture coordinates.
void WarnTextures(const mdata* md);

// What a failure to write the room file adds to its reason: a failure never
// leaves a half-written room behind.
constexpr char NOTHING_WRITTEN[] = "; no room file was written";

// Writes the room file `filename` and prints the closing message. The file is
// written beside it under a temporary name and renamed over it only when every
// byte is on disk, so a failure leaves any earlier file of that name as it was.
// On failure `why` says why and nothing is printed.
bool SaveRoom(const char* filename, const mdata* md, std::string& why);
