// Scans of the common spellings of the two long lists of a mesh: its face
// lines and its material indices. Each reads at the speed of a scan for as
// long as the text is written as Blender writes it, and stops, with the
// element unread, at any other spelling or any value the general reading
// would refuse: that reading then takes the element from its start, so both
// read every text alike.
#pragma once

#include "driver/mdata.h"
#include "xmesh/cursor.h"

#include <cstdint>
#include <vector>

namespace xmesh {

// Faces from face i on, each "4; a, b, c, d;," or "3; a, b, c;," with ";;"
// after the last face and every index below `limit`, appended to the faces of
// `md`. Returns the number of the first face it did not read.
int32_t commonFaces(stelle& at, mdata* md, int32_t i, int32_t limit);

// Material indices from index i on, each a number of at most five digits
// followed straight by ',' (';' after the last of them), into `indices`.
// Returns the number of the first index it did not read.
int32_t commonIndices(stelle& at, std::vector<int32_t>& indices, int32_t i);

} // namespace xmesh
