// One vertex per position: a mesh split along its texture seams, one vertex
// for each different u, v, reaches the level editor with each point once,
// while every corner keeps its own u, v.
#pragma once

#include "driver/mdata.h"

#include <string>

// Welds the vertices of `md` that stand at exactly the same position (the
// same three floats, 0.0 and -0.0 alike): the first of them in the vertex
// list stays, in its order, and the others become it. Vertices that no face
// uses go. The faces go on naming the text's vertices, and each corner with
// them its u, v: `room_vertex` maps each to its place in the room, as the room
// file numbers them. Prints how many vertices there were and are, and warns
// when a face now names one vertex twice in a row. False, with `why` saying
// why, when more vertices are left than a room file can hold.
bool Weld(mdata* md, std::string& why);
