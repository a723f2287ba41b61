/*
 * Checks that welding merges vertices of one exact position into a single room vertex. Each case
 * builds a mesh, runs Weld and compares the console line, the surviving vertices and normals bit
 * for bit, and the faces as seen through room_vertex. The faces' own face_verts must stay as read,
 * so each corner keeps naming the text's vertex and with it that vertex's u, v. A second test
 * holds the count of vertices left after welding against the most a room file can number.
 */
#include "room/weld.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>

// One welding case: the text's vertices and faces, the vertices the room must keep in order, the
// faces in the room's numbering, and the exact console output.
struct WeldCase {
    const char* name;
    std::vector<mvertex> verts;
    std::vector<std::vector<int>> faces;
    std::vector<mvertex> welded;
    std::vector<std::vector<int>> faces_after;
    std::string console;
};

// The faces as the room numbers their vertices.
static std::vector<std::vector<int>> facesOf(const mdata& md)
{
    // Each corner is mapped twice: face_verts gives the text's vertex and room_vertex the room's;
    // in the seam case text vertex 3 (a second A) becomes room vertex 0.
    std::vector<std::vector<int>> faces;
    for (const mface& f : md.faces) {
        faces.emplace_back();
        for (int32_t t = 0; t < f.num_verts; ++t)
            faces.back().push_back(md.room_vertex[size_t(md.face_verts[size_t(f.first + t)])]);
    }
    return faces;
}

// Comparing bytes rather than floats tells 0.0 from -0.0, which the case of the two zero signs
// needs in order to see that the first twin, (0, 0, 0), is the one kept.
static bool sameBits(const mvertex& a, const mvertex& b)
{
    return std::memcmp(&a, &b, sizeof(mvertex)) == 0;
}

TEST(Weld, OneVertexPerPositionAndEachCornerKeepsItsUv)
{
    const mvertex A{0, 0, 0}, B{1, 0, 0}, C{1, 1, 0}, D{0, 1, 0}, P{2.5f, -3, 7};
    const std::string twice = "; the level editor's Verify Room reports such a face as a duplicate face point.\n";
    // Traced for the order case: {C, B, C, A, B} keeps the first C, B and A as 0, 1, 2, so face
    // {4, 3, 2} (B, A, C) becomes {1, 2, 0}; the warnings name at most five faces and then "...".
    const WeldCase cases[] = {
        {"a seam: two vertices at two of the positions", {A, B, C, A, C, D}, {{0, 1, 2}, {3, 4, 5}}, {A, B, C, D},
         {{0, 1, 2}, {0, 2, 3}}, "Welded 6 vertices into 4\n"},
        {"0.0 and -0.0 are one position; the first twin stays though no face uses it",
         {A, B, C, {-0.0f, 0, -0.0f}}, {{3, 1, 2}}, {A, B, C}, {{0, 1, 2}}, "Welded 4 vertices into 3\n"},
        {"a vertex no face uses goes", {A, P, B, C}, {{0, 2, 3}}, {A, B, C}, {{0, 1, 2}}, "Welded 4 vertices into 3\n"},
        {"the first of each position keeps its order", {C, B, C, A, B}, {{4, 3, 2}, {0, 1, 3}}, {C, B, A},
         {{1, 2, 0}, {0, 1, 2}}, "Welded 5 vertices into 3\n"},
        {"nearly the same position is another", {A, B, C, {0, 0, 1e-7f}}, {{0, 1, 2}, {3, 1, 2}},
         {A, B, C, {0, 0, 1e-7f}}, {{0, 1, 2}, {3, 1, 2}}, "Welded 4 vertices into 4\n"},
        {"a face left naming one vertex twice in a row", {A, B, A, C}, {{0, 2, 1, 3}, {0, 1, 3}}, {A, B, C},
         {{0, 0, 1, 2}, {0, 1, 2}}, "Welded 4 vertices into 3\nWarning: after welding, face 0 names one vertex twice in a row" + twice},
        {"six such faces, the last one closing on its first corner", {A, B, A, C},
         {{0, 2, 1}, {1, 0, 2}, {3, 0, 2}, {0, 2, 3}, {2, 1, 0}, {0, 1, 3}, {2, 3, 1, 0}}, {A, B, C},
         {{0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 1, 2}, {0, 2, 1, 0}},
         "Welded 4 vertices into 3\nWarning: after welding, 6 faces name one vertex twice in a row (faces 0, 1, 2, 3, 4, ...)" +
             twice},
        {"five such faces, all named", {A, B, A, C}, {{0, 2, 1}, {2, 0, 3}, {1, 0, 2}, {0, 2, 3}, {3, 0, 2}},
         {A, B, C}, {{0, 0, 1}, {0, 0, 2}, {1, 0, 0}, {0, 0, 2}, {2, 0, 0}},
         "Welded 4 vertices into 3\nWarning: after welding, 5 faces name one vertex twice in a row (faces 0, 1, 2, 3, 4)" +
             twice},
        {"two such faces, one of two corners; a face of one corner is none", {A, B, A, C},
         {{0, 2, 1}, {3}, {1, 3}, {0, 2}}, {A, B, C}, {{0, 0, 1}, {2}, {1, 2}, {0, 0}},
         "Welded 4 vertices into 3\nWarning: after welding, 2 faces name one vertex twice in a row (faces 0, 3)" + twice},
    };
    for (const WeldCase& c : cases) {
        mdata md = makeMesh(c.verts, c.faces);
        // Setting each normal equal to its vertex lets the same expected list check that the
        // normals are kept, dropped and reordered exactly as their vertices are.
        md.normals = c.verts; // each vertex's normal goes with it
        const std::vector<int32_t> text = md.face_verts;
        std::string error;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Weld(&md, error)) << c.name << ": " << error;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.name;
        ASSERT_EQ(md.verts.size(), c.welded.size()) << c.name;
        EXPECT_EQ(md.numverts, int32_t(c.welded.size())) << c.name;
        for (size_t i = 0; i < c.welded.size(); ++i)
            EXPECT_TRUE(sameBits(md.verts[i], c.welded[i])) << c.name << ": vertex " << i;
        ASSERT_EQ(md.normals.size(), c.welded.size()) << c.name;
        for (size_t i = 0; i < c.welded.size(); ++i)
            EXPECT_TRUE(sameBits(md.normals[i], c.welded[i])) << c.name << ": normal " << i;
        EXPECT_EQ(facesOf(md), c.faces_after) << c.name;
        // Welding drops no face, not even one left naming one vertex twice in a row; it only warns
        // about such faces.
        EXPECT_EQ(md.numfaces, int32_t(c.faces.size())) << c.name;
        // Each corner goes on naming the text's vertex, and so keeps its u, v.
        EXPECT_EQ(md.face_verts, text) << c.name;
    }
}

// After welding, a room file must still hold every index.
TEST(Weld, MoreVerticesLeftThanARoomFileHoldsIsAMessage)
{
    // Each position is given twice, so 2 * count text vertices weld into count; 32768 still fits a
    // room file and 32769 is refused. Face i names both twins of i and the first twin of i + 1,
    // wrapping round, so the last face names text vertex 0 and, at 32768, text vertex 65534, room
    // vertex 32767.
    for (int32_t count : {32768, 32769}) {
        std::vector<mvertex> verts;
        std::vector<std::vector<int>> faces;
        for (int32_t i = 0; i < count; ++i) {
            verts.push_back(mvertex{float(i), 0, 0});
            verts.push_back(mvertex{float(i), 0, 0}); // a twin of each
            faces.push_back({2 * i + 1, 2 * i, 2 * ((i + 1) % count)});
        }
        mdata md = makeMesh(verts, faces);
        std::string error;
        testing::internal::CaptureStdout();
        bool welded = Weld(&md, error);
        std::string console = testing::internal::GetCapturedStdout();
        // Only the first line of the console is held to the count, as more may follow it.
        EXPECT_EQ(console.substr(0, console.find('\n') + 1),
                  "Welded " + std::to_string(2 * count) + " vertices into " + std::to_string(count) + "\n");
        if (count == 32768) {
            EXPECT_TRUE(welded) << error;
            EXPECT_EQ(md.room_vertex[size_t(md.face_verts.back())], 0);
            EXPECT_EQ(md.room_vertex[size_t(md.face_verts[md.face_verts.size() - 2])], 32767);
        } else {
            EXPECT_FALSE(welded);
            EXPECT_EQ(error, "after welding, the room has 32769 vertices; a room file holds at most 32768");
        }
    }
}
