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
const int32_t ROOM_END_VALUE = 4; // the end chunk's second field: a fixed 4, where a length would stand
const int32_t ROOM_TEXTURE_CHUNK = 4; // written only for a textured room, before the faces
const int32_t ROOMFILE_VERSION = 4;
const int32_t LIGHT_MULTIPLE_DEFAULT = 4;
const int32_t TEXTURE_DEFAULT = 0;

// The room file's layout, in bytes.
const int32_t ROOM_CHUNK_HEAD = 8;          // a chunk's tag and length
const int32_t ROOM_HEADER_BYTES = 12;       // the header chunk's version, vertex count and face count
const int32_t ROOM_VERTEX_BYTES = 12;       // a vertex: x, y, z
const int32_t ROOM_TEXTURE_COUNT_BYTES = 4; // the texture chunk's count of names, before them
const int32_t ROOM_FACE_HEAD = 19;          // a face before its corners: light multiple, corner count,
                                            // three floats, texture
const int32_t ROOM_CORNER_BYTES = 30;       // a corner: index, u, v, four floats, alpha
const int32_t ROOM_CORNER_HEAD = 10;        // what one corner has of its own: index, u, v
// An empty room: the header chunk, the heads of the vertex and faces chunks, and the end chunk.
const int32_t ROOM_EMPTY_BYTES = ROOM_CHUNK_HEAD + ROOM_HEADER_BYTES + 3 * ROOM_CHUNK_HEAD;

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

// Prints one warning line for each of the editor's limits that the mesh
// exceeds, and one for a room without vertices or faces.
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
