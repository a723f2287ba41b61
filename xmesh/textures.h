// The reader's second grammar: the texture blocks of the mesh, read as blocks
// that may stand in any order among the mesh's other blocks.
#pragma once

#include "driver/mdata.h"
#include "xmesh/cursor.h"

namespace xmesh {

// Reads the texture blocks among the blocks that follow the face list inside
// the mesh block, up to its closing '}', into the textures of `md`, and
// prints how many textures the room has. `text` is the whole text, and `mesh`
// where the mesh block begins: a material may be stated before it.
bool readTextures(stelle at, const stelle& text, const char* mesh, mdata* md, ReadError* err);

} // namespace xmesh
