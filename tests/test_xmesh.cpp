/*
 * Tests the text mesh reader DateiLesen, the input check TestInfile with its one-pass ScanText,
 * and the reading of textures that the kTextured options turn on. Every text goes through parse,
 * which reads it with and without the scans of common spellings, and again with blanks after its
 * end, and requires the readings to match down to the console and the refusal. Accepted texts are
 * held to the vertices, faces, corner counts, normals, texture names and per-corner u, v they
 * state, refused ones to the exact line and message. Two further helpers cut each text at every
 * byte and rewrite its line ends as CR LF, requiring a whole conversion or a refusal, and the same
 * reading as with LF.
 */
#include "reading.h"
#include "support.h"
#include "xmesh/xmesh.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

// The reader's result (ok, md, err) together with what the reading printed, so that one comparison
// can cover both.
struct Parsed : Reading {
    std::string console;
};

// Reads `text` once with the given options, with the console captured around DateiLesen alone; an
// empty text still gets a one-byte buffer, but the view handed over has length 0.
static Parsed parseOnce(const std::string& text, const ReadOptions& options)
{
    // A copy of exactly the text's size, so that the sanitizer sees any read past its end.
    std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    Parsed p;
    testing::internal::CaptureStdout();
    // Only the view reaches the reader, so no terminating byte lies after the text for it to lean
    // on.
    p.ok = DateiLesen(&p.md, std::string_view(exact.get(), text.size()), &p.err, options);
    p.console = testing::internal::GetCapturedStdout();
    return p;
}

static void expectAlike(const Parsed& p, const Parsed& other, const std::string& name)
{
    // difference returns an empty string when the two readings agree; the console is compared on
    // its own.
    EXPECT_EQ(difference(p, other), "") << name;
    EXPECT_EQ(p.console, other.console) << name;
}

// Every text is read twice: with the scans of the common spellings and by the
// general reading alone. Both must read it alike, down to the refusal's line
// and words. The scans take a line only where the text holds room for the
// longest such line after it, so each text is also read with blanks after
// its end: then the scans meet the lines of short texts too.
static Parsed parse(const std::string& text, const ReadOptions& options = kPlain)
{
    // The first 80 characters name the text in failure messages, so long texts stay readable.
    const std::string name = text.substr(0, 80);
    Parsed p = parseOnce(text, options);
    // The 48 blanks are the room after the end that the comment above speaks of, so the scans get
    // a chance at the last lines of short texts.
    const std::string padded = text + std::string(48, ' ');
    expectAlike(p, parseOnce(text, withoutScans(options)), name);
    // The padded readings are compared with each other, not with the unpadded ones, so the blanks
    // may change what a reading reports without failing the check.
    expectAlike(parseOnce(padded, options), parseOnce(padded, withoutScans(options)), name + " (with blanks after it)");
    return p;
}

// Cut at every byte, `text` either converts whole, as `whole` then checks, or
// is refused with a message; nothing in between, and nothing read past the end.
template <typename Whole>
static void expectEveryPrefixWholeOrRefused(const std::string& text, const ReadOptions& options,
                                            const std::string& name, Whole whole)
{
    // The console is captured once for the whole loop, since accepted prefixes print their counts,
    // and thrown away at the end.
    testing::internal::CaptureStdout();
    // n runs from 0 to the full size inclusive, so both the empty text and the whole text are
    // read.
    for (size_t n = 0; n <= text.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitizer sees any read past the end.
        std::unique_ptr<char[]> cut(new char[n ? n : 1]);
        std::memcpy(cut.get(), text.data(), n);
        std::string_view prefix(cut.get(), n);
        // The input check runs on each prefix too; its verdict is not used here, only its reading
        // within the n bytes.
        TestInfile(prefix);
        mdata md;
        ReadError err;
        const std::string where = name + ", cut at " + std::to_string(n);
        // A prefix may be accepted only if it converts to the whole mesh, which the caller's
        // `whole` checks; in the layout cases a cut after the last face's ";;" can still be whole.
        if (DateiLesen(&md, prefix, &err, options)) {
            whole(md, where);
        } else {
            // A refusal must carry words and a line of at least 1, so none is silent.
            EXPECT_FALSE(err.what.empty()) << where;
            EXPECT_GE(err.line, 1) << where;
        }
    }
    testing::internal::GetCapturedStdout();
}

// Replaces each LF by `end` and keeps every other byte: "a\nb" with "\r\n" gives "a\r\nb".
static std::string withLineEnds(const std::string& text, const std::string& end)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

// Files from Windows come with CR LF line ends, which reach the reader as they
// are: every text reads exactly as its text with LF line ends, accepted or
// refused alike, down to the line and the words of the message. In CR CR LF
// the first CR is white space, which a blank stands in for.
static void expectCrLfReadsAsLf(const std::vector<std::string>& texts, const ReadOptions& options)
{
    for (const std::string& text : texts) {
        if (text.find('\r') != std::string::npos)
            continue; // a text with carriage returns of its own has no LF text to compare with
        // Each text is tried twice: CR LF against plain LF, and CR CR LF against a blank before
        // LF, since the extra CR reads as white space.
        const std::pair<const char*, const char*> ends[] = {{"\r\n", "\n"}, {"\r\r\n", " \n"}};
        for (const auto& [end, lf_end] : ends) {
            std::string windows = withLineEnds(text, end), unix = withLineEnds(text, lf_end);
            const std::string name = text.substr(0, 60) + (std::string(end) == "\r\n" ? " (CR LF)" : " (CR CR LF)");
            testing::internal::CaptureStdout();
            // The input check must reach the same verdict on both forms.
            EXPECT_EQ(TestInfile(windows), TestInfile(unix)) << name;
            testing::internal::GetCapturedStdout();
            // parse already holds each form's readings with and without scans equal; this compares
            // the two forms with each other.
            Parsed p = parse(windows, options);
            // Inside a texture's file name the first CR is a character of the name, which the blank stands for too.
            for (std::string& texture : p.md.textures)
                for (size_t at; (at = texture.find("\r\n")) != std::string::npos;)
                    texture.replace(at, 2, " \n");
            // In plain CR LF no "\r\n" is left inside a name to rewrite, as the reader gives a
            // name's CR LF as LF; only the CR CR LF form leaves a CR that the loop turns into a
            // blank.
            expectAlike(p, parse(unix, options), name);
        }
    }
}

// The faces as face_verts holds them, in the text's numbering, without any welding map.
static std::vector<std::vector<int>> facesOf(const mdata& md)
{
    std::vector<std::vector<int>> faces;
    for (const mface& f : md.faces)
        faces.emplace_back(md.face_verts.begin() + f.first, md.face_verts.begin() + f.first + f.num_verts);
    return faces;
}

// Sizes are asserted first so that the loop never indexes past a short list; == treats -0.0 and
// 0.0 as equal, so signs are checked where they matter.
static void expectVerts(const mdata& md, const std::vector<mvertex>& verts, const char* name)
{
    ASSERT_EQ(md.verts.size(), verts.size()) << name;
    ASSERT_EQ(md.numverts, int32_t(verts.size())) << name;
    for (size_t i = 0; i < verts.size(); ++i) {
        EXPECT_EQ(md.verts[i].x, verts[i].x) << name << " vertex " << i;
        EXPECT_EQ(md.verts[i].y, verts[i].y) << name << " vertex " << i;
        EXPECT_EQ(md.verts[i].z, verts[i].z) << name << " vertex " << i;
    }
}

TEST(MeshReader, ReadsTheExampleCube)
{
    Parsed p = parse(cubeText());
    ASSERT_TRUE(p.ok) << p.err.line << ": " << p.err.what;
    // A successful reading prints just the two counts, one line each.
    EXPECT_EQ(p.console, "Found 8 vertices\nFound 6 faces\n");
    expectVerts(p.md, cubeVerts(), "cube");
    EXPECT_EQ(p.md.numfaces, 6);
    EXPECT_EQ(facesOf(p.md), cubeFaces());
    EXPECT_EQ(p.md.maxnumvertsinface, 4);
    // The mesh's own normals, not the template of the same name ahead of it.
    EXPECT_FLOAT_EQ(p.md.normals[0].x, 0.577349f);
    EXPECT_FLOAT_EQ(p.md.normals[0].z, -0.577349f);
    EXPECT_FLOAT_EQ(p.md.normals[7].x, -0.577349f);
}

// One plain layout: its text, the vertices and faces it states, and the expected largest corner
// count, 0 where there are no faces.
struct LayoutCase {
    const char* name;
    std::string text;
    std::vector<mvertex> verts;
    std::vector<std::vector<int>> faces;
    int32_t maxcorners;
};

// Texts that state a mesh plainly, in the exporter's layout and in the
// variations other writers use; each must arrive exactly as stated.
static std::vector<LayoutCase> layoutCases()
{
    const std::vector<mvertex> tri = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    std::vector<mvertex> ten;
    // ten_text holds ten vertices (i, 0, 1), each ended by ";,", the last by ";;" to close the
    // list.
    std::string ten_text = "x\nMesh {\n10;\n", thirty = "30;";
    std::vector<int> thirty_face;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(mvertex{float(i), 0, 1});
        ten_text += std::to_string(i) + ";0;1;" + (i < 9 ? ",\n" : ";\n");
    }
    // The 30-corner face runs through indices 0 to 9 three times, "30;0,1,...,9,0,...,9;;",
    // written without blanks.
    for (int t = 0; t < 30; ++t) {
        thirty_face.push_back(t % 10);
        thirty += std::to_string(t % 10) + (t < 29 ? "," : ";;");
    }
    // A face of 255 corners, counting 9 down to 0 over and over; 255 is the most the reader takes,
    // as the refused case of 256 shows.
    std::string corners255 = "255;";
    std::vector<int> face255;
    for (int t = 0; t < 255; ++t) {
        face255.push_back(9 - t % 10);
        corners255 += std::to_string(9 - t % 10) + (t < 254 ? ", " : ";;");
    }
    // Worked from the cases: "1e400" and a 1 followed by 400 zeros become infinity and "-1e-400"
    // becomes -0.0; after a face count of 1 a second and third face are left unread; leading zeros
    // change no value or index.
    return {
        {"count on the header line", "x\nMesh { 3;\n1.0; 2.0; 3.0;,\n4.0; 5.0; 6.0;,\n7.0; 8.0; 9.0;;\n1;\n3; 0, 1, 2;;\n",
         tri, {{0, 1, 2}}, 3},
        {"compact lists", "x\nMesh {\n3;\n1.0;2.0;3.0;,\n4;5;6;,\n7;8;9;;\n2;\n3;2,1,0;,\n3;0,1,2;;\n",
         tri, {{2, 1, 0}, {0, 1, 2}}, 3},
        {"compact last face at the very end", "x\nMesh {\n3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3;0,1,2;;", tri, {{0, 1, 2}}, 3},
        {"compact face of 30 corners, then only a short material list",
         ten_text + "1;\n" + thirty + "\nMeshMaterialList {}\n", ten, {thirty_face}, 30},
        {"all on one line", "x\nMesh {3;1;2;3;,4;5;6;,7;8;9;;1;3;0,1,2;;}", tri, {{0, 1, 2}}, 3},
        {"what follows the last face is not a face, however it is written",
         "x\nMesh {\n3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 1, 2;;\n3; 2, 1, 0;,\n3; 2, 1, 0;;\n", tri, {{0, 1, 2}}, 3},
        {"spaces and tabs around separators", "x\nMesh {\n 3 ;\n\t1 ; 2 ;3 ; ,\n4;5;6;,\n7;8;9 ; ;\n\n 1 ;\n 3 ; 0 , 1 ,2 ; ;\n",
         tri, {{0, 1, 2}}, 3},
        {"carriage returns as white space",
         "x\r\nMesh {\r\n3;\r\n1;\r2;\r3;,\r\n4;5;6;,\r\n7;8;9;;\r\n1;\r\n3;\r0,\r1,\r2;;\r\n", tri, {{0, 1, 2}}, 3},
        {"signs, fractions and exponents",
         "x\nMesh {\n2;\n-1.5e-3; +2.; .5;,\n1E2; -0.25; 12345.678;;\n1;\n2; 1, 0;;\n",
         {{-1.5e-3f, 2, 0.5f}, {100, -0.25f, 12345.678f}}, {{1, 0}}, 2},
        {"a face of 255 corners", ten_text + "1;\n" + corners255 + "\n", ten, {face255}, 255},
        {"numbers beyond the float range", "x\nMesh {\n1;\n1e400; -1e-400; 1" + std::string(400, '0') + ";;\n0;;\n",
         {{INFINITY, -0.0f, INFINITY}}, {}, 0},
        {"faces of 6 and 8 corners",
         "x\nMesh {\n8;\n0;0;0;,\n1;0;0;,\n1;1;0;,\n0;1;0;,\n0;0;1;,\n1;0;1;,\n1;1;1;,\n0;1;1;;\n3;\n"
         "6; 0, 1, 2, 3, 4, 5;,\n8; 7, 6, 5, 4, 3, 2, 1, 0;,\n1; 6;;\n",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
         {{0, 1, 2, 3, 4, 5}, {7, 6, 5, 4, 3, 2, 1, 0}, {6}}, 8},
        {"templates and frames ahead",
         "xof 0302txt 0032\ntemplate Mesh {\n DWORD nVertices;\n}\ntemplate MeshNormals {\n <F6F23F43>\n DWORD nNormals;\n}\n"
         "Frame Root {\n FrameTransformMatrix {\n 1.0, 0.0;;\n }\nMesh {\n3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 1, 2;;\n}\n}\n",
         tri, {{0, 1, 2}}, 3},
        {"leading zeros", "x\nMesh {\n0003;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n000000000001;\n3; 000000000000, 0001, 00000000000002;;\n",
         tri, {{0, 1, 2}}, 3},
        {"no faces", "x\nMesh {\n3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n0;;\n", tri, {}, 0},
        {"empty mesh, lists closed", "x\nMesh {\n0;;\n0;;\n", {}, {}, 0},
        {"empty mesh, bare counts", "x\nMesh {\n0;\n0;\n}\n", {}, {}, 0},
    };
}

// Each layout is also read into one record used over and over, which must end up holding only the
// last text's mesh.
TEST(MeshReader, ReadsEveryLayoutAsItStands)
{
    mdata reused; // every text is read into this one record too: it must hold only the last
    for (const LayoutCase& c : layoutCases()) {
        Parsed p = parse(c.text);
        testing::internal::CaptureStdout();
        ReadError err;
        // Called without options, so this reading uses the reader's defaults.
        EXPECT_TRUE(DateiLesen(&reused, c.text, &err)) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(facesOf(reused), c.faces) << c.name << ": read into a used record";
        // The reused record's corners must match those of a fresh record exactly, so nothing of an
        // earlier, longer mesh stays behind.
        EXPECT_EQ(reused.face_verts, p.md.face_verts) << c.name << ": read into a used record";
        // Asserted only after the reused-record checks, so those still report when the reading
        // fails.
        ASSERT_TRUE(p.ok) << c.name << ": line " << p.err.line << ": " << p.err.what;
        expectVerts(p.md, c.verts, c.name);
        EXPECT_EQ(p.md.numfaces, int32_t(c.faces.size())) << c.name;
        EXPECT_EQ(facesOf(p.md), c.faces) << c.name;
        EXPECT_EQ(p.md.maxnumvertsinface, c.maxcorners) << c.name;
        EXPECT_EQ(p.console, "Found " + std::to_string(c.verts.size()) + " vertices\nFound " +
                                 std::to_string(c.faces.size()) + " faces\n")
            << c.name;
    }
}

// Each number is read as the x coordinate of a one-vertex mesh and must give exactly the listed
// float.
TEST(MeshReader, NumbersFollowTheDecimalRules)
{
    struct NumberCase {
        std::string text;
        float value;
    };
    // Traced from the cases: "3.5e38" lies past FLT_MAX and nearer to infinity, so it becomes
    // infinity; "3.40282356e38" also lies past FLT_MAX but nearer to it, so it stays FLT_MAX.
    const NumberCase cases[] = {
        {".5", 0.5f},
        {"5.", 5.0f},
        {"+7", 7.0f},
        {"-1.5e-3", -1.5e-3f},
        {"1.5E+3", 1500.0f},
        {"0.1", 0.1f},
        {"1e400", INFINITY},
        {"-1e400", -INFINITY},
        {"1" + std::string(400, '0'), INFINITY},
        {"3.5e38", INFINITY},
        {"3.40282356e38", FLT_MAX}, // beyond FLT_MAX, but nearer to it than to infinity
        // Exactly halfway between FLT_MAX and 2^128: rounding to even gives 2^128, an infinity.
        {"340282356779733661637539395458142568448", INFINITY},
        {"-340282356779733661637539395458142568448", -INFINITY},
        {"1e-400", 0.0f},
        {"-1e-400", -0.0f},
        {"0." + std::string(400, '0') + "1", 0.0f},
        // Beyond double range, where the digits and the exponent decide together.
        {std::string(400, '9'), INFINITY},
        {"1" + std::string(499, '0') + "e-100", INFINITY},      // 1e399
        {"1" + std::string(1499, '0') + "e-2000", 0.0f},        // 1e-501
        {"0." + std::string(400, '0') + "1e1", 0.0f},           // 1e-400
        {"1e-50", 0.0f},
        // Read in double precision first: this lands on the double halfway
        // between 1 and the next float, which then rounds to even.
        {"1.0000000596046447753906250000001", 1.0f},
        // Fifteen digits, the most the quick conversion takes, and sixteen.
        {"0.100000000000001", 0.1f},
        {"999999999999999", 999999999999999.0f},
        {"9999999999999999", 9999999999999999.0f},
        {"123.456000", 123.456f},
    };
    for (const NumberCase& c : cases) {
        // The number stands as x of the only vertex, followed by a face list of "0;;", so nothing
        // else in the text can fail.
        Parsed p = parse("x\nMesh {\n1;\n" + c.text + "; 0; 0;;\n0;;\n");
        ASSERT_TRUE(p.ok) << c.text << ": " << p.err.what;
        EXPECT_EQ(p.md.verts[0].x, c.value) << c.text;
        // signbit is checked too, since == cannot tell "-1e-400", which must give -0.0, from 0.0.
        EXPECT_EQ(std::signbit(p.md.verts[0].x), std::signbit(c.value)) << c.text;
    }
}

// Decimals as writers print them, of every length the quick conversion takes
// and just beyond, with and without a point: read alike by it and by the
// general conversion (parse holds the two readings equal).
TEST(MeshReader, ShortDecimalsReadAsTheGeneralConversionReadsThem)
{
    // A fixed seed, so the same 3000 vertices are read on every run.
    std::mt19937_64 rng(20261212);
    std::string text = "x\nMesh {\n3000;\n";
    for (int i = 0; i < 3000; ++i) {
        for (int k = 0; k < 3; ++k) {
            // From 1 to 17 digits, taking in the fifteen the quick conversion handles and two
            // beyond it.
            int digits = 1 + int(rng() % 17);
            std::string number = std::to_string(rng() % 10);
            for (int d = 1; d < digits; ++d)
                number += char('0' + rng() % 10);
            // The point lands anywhere from before the first digit to after the last, or, when the
            // draw is size + 1, nowhere: "123" can give ".123", "1.23", "12.3", "123." or "123".
            size_t point = rng() % (number.size() + 2);
            if (point <= number.size())
                number.insert(point, ".");
            if (number == ".")
                number = "0.";
            // About one number in three is negative; numbers are joined by "; " within a vertex,
            // ";,\n" between vertices and ";;\n" after the last.
            text += (rng() % 3 ? "" : "-") + number + (k < 2 ? "; " : i + 1 < 3000 ? ";,\n" : ";;\n");
        }
    }
    text += "0;;\n";
    Parsed p = parse(text);
    ASSERT_TRUE(p.ok) << p.err.line << ": " << p.err.what;
    EXPECT_EQ(p.md.verts.size(), 3000u);
}

// A text the reader must refuse, with the line the refusal must name (counting from 1) and its
// exact words.
struct BadCase {
    std::string text;
    int line;
    std::string what;
};

// Texts the reader must refuse rather than guess at, with the line and the
// message that tells the user what was expected there.
static std::vector<BadCase> refusedCases()
{
    // With this head the text's third line holds the vertex count, the line most refusals below
    // name.
    const std::string head = "xof\nMesh {\n"; // the counts stand on line 3
    std::string corners256;
    // Builds 256 indices of 0, the last closed by ";;", one over the editor's limit of corners a
    // face.
    for (int t = 0; t < 256; ++t)
        corners256 += t < 255 ? " 0," : " 0;;";
    // Traced bound: in head + "2;0;0;0;,1;2" ten characters follow the count, fewer than the 12
    // that two vertices of at least six need, so the count is refused; counts too large for 32
    // bits, such as 99999999999, get the same message.
    return {
        {"", 1, "expected a mesh: \"Mesh {\" at the start of a line"},
        {head, 3, "expected the vertex count after \"Mesh {\", found the end of the file"},
        {head + "-3;\n", 3, "the vertex count is negative"},
        {head + "3:;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n", 3, "expected ';' after the vertex count, found \":;\""},
        // A vertex takes at least 6 characters of the text after its count, a face 4.
        {head + "2;0;0;0;,1;2", 3, "the vertex count is larger than the rest of the file could hold"},
        {head + "1;\n1;2;3;;\n2;1;0;,1", 5, "the face count is larger than the rest of the file could hold"},
        // The same bounds where the rest holds line ends: a CR LF counts as one character.
        {head + "2;\n0;0;0;,1;", 3, "the vertex count is larger than the rest of the file could hold"},
        {head + "2;0;0;0;,1;\n", 3, "the vertex count is larger than the rest of the file could hold"},
        {head + "1;\n1;2;3;;\n2;\n1;0;,", 5, "the face count is larger than the rest of the file could hold"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3;\n0,1", 8, "face 0: the corner count is larger than the rest of the file could hold"},
        {head + "1;\n1;2;3;;\n-1", 5, "the face count is negative"},
        {head + "1;\n1;2;3;;\n-", 5, "expected the face count, found \"-\""},
        {head + "99999999999;\n", 3, "the vertex count is larger than the rest of the file could hold"},
        {head + "1000;\n1;2;3;;\n", 3, "the vertex count is larger than the rest of the file could hold"},
        {head + "2\n1;2;3;,\n4;5;6;;\n", 4, "expected ';' after the vertex count, found \"1;2;3;,\""},
        {head + "2;\n1.000000; 2.000000; 3.000000;,\n", 5, "vertex 1: expected the x coordinate, found the end of the file"},
        {head + "2;\nabc; 1; 2;,\n", 4, "vertex 0: expected the x coordinate, found \"abc;\""},
        {head + "1;\nnan; 1; 2;;\n", 4, "vertex 0: expected the x coordinate, found \"nan;\""},
        {head + "1;\n1; inf; 2;;\n", 4, "vertex 0: expected the y coordinate, found \"inf;\""},
        {head + "1;\n--1; 1; 2;;\n", 4, "vertex 0: expected the x coordinate, found \"--1;\""},
        {head + "1;\n1; +-1; 2;;\n", 4, "vertex 0: expected the y coordinate, found \"+-1;\""},
        {head + "1;\nabcdefghijklmnop; 1; 2;;\n", 4, "vertex 0: expected the x coordinate, found \"abcdefghijkl\""},
        {head + "1;\n\x01; 1; 2;;\n", 4, "vertex 0: expected the x coordinate, found a byte of value 1"},
        {head + "1;\n\x7f; 1; 2;;\n", 4, "vertex 0: expected the x coordinate, found a byte of value 127"},
        {head + "1;\n1; 2; .5", 4, "vertex 0: expected ';' after the z coordinate, found the end of the file"},
        {head + "1;\n1; 2; -", 4, "vertex 0: expected the z coordinate, found \"-\""},
        {head + "1;\nx\x01; 1; 2;;\n", 4, "vertex 0: expected the x coordinate, found \"x\""},
        {head + "1;\n1.0 2.0 3.0;;\n", 4, "vertex 0: expected ';' after the x coordinate, found \"2.0\""},
        {head + "1;\n1..5; 2; 3;;\n", 4, "vertex 0: expected ';' after the x coordinate, found \".5;\""},
        {head + "2;\n1.0; 2.0; 3.0;x\n", 4, "expected ',' in the vertex list after vertex 0, found \"x\""},
        {head + "3;\n1;2;3;,\n4;5;6;;\n1;\n2; 0, 1;;\n", 5, "the vertex list ends after 2 of 3 vertices"},
        {head + "2;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n2; 0, 1;;\n", 5, "the vertex list goes on past its count of 2 vertices"},
        {head + "1;\n1;2;3;;\n", 5, "expected the face count, found the end of the file"},
        {head + "1;\n1;2;3;;\n-1;\n", 5, "the face count is negative"},
        {head + "1;\n1;2;3;;\n99999999999;\n", 5, "the face count is larger than the rest of the file could hold"},
        {head + "1;\n1;2;3;;\n2\n1; 0;;\n", 6, "expected ';' after the face count, found \"1;\""},
        {head + "1;\n1;2;3;;\n2;\n1; 0;;\n", 6, "the face list ends after 1 of 2 faces"},
        {head + "1;\n1;2;3;;\n1;;\n1; 0;;\n", 5, "face 0: expected the corner count, found \";\""},
        {head + "1;\n1;2;3;;\n1;\n1; 0;,\n1; 0;;\n", 6, "the face list goes on past its count of 1 faces"},
        {head + "1;\n1;2;3;;\n2;\n1; 0;,\n", 7, "face 1: expected the corner count, found the end of the file"},
        {head + "1;\n1;2;3;;\n1;\n0;;\n", 6, "face 0: the corner count is 0; a face needs at least one corner"},
        {head + "1;\n1;2;3;;\n1;\n0; 0;;\n", 6, "face 0: the corner count is 0; a face needs at least one corner"},
        {head + "1;\n1;2;3;;\n2;\n-3; 0, 0, 0;,\n1; 0;;\n", 6, "face 0: the corner count is -3; a face needs at least one corner"},
        {head + "1;\n1;2;3;;\n1;\n4000000000; 0;;\n", 6, "face 0: the corner count is larger than the rest of the file could hold"},
        {head + "1;\n1;2;3;;\n1;\n256;" + corners256 + "\n", 6, "face 0: the corner count is 256; the level editor reads at most 255 corners a face"},
        {head + "1;\n1;2;3;;\n1;\n1 0;;\n", 6, "face 0: expected ';' after the corner count, found \"0;;\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3, 0, 1, 2;;\n", 8, "face 0: expected ';' after the corner count, found \",\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3;10, 1, 2;;\n", 8, "face 0: vertex index 10 is out of range; the mesh has 3 vertices"},
        // The indices of a face take at least two characters each.
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3;0,1", 8, "face 0: the corner count is larger than the rest of the file could hold"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3;0,1,2", 8, "expected ';' in the index list of face 0 after index 2, found the end of the file"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 1, 2x;;\n", 8, "expected ';' in the index list of face 0 after index 2, found \"x;;\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, -2147483649, 2;;\n", 8, "face 0: expected vertex index 1 of 3, found \"-2147483649,\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n4; 0, 1, 2;;\n", 8, "the index list of face 0 ends after 3 of 4 indices"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 1, 2, 0;;\n", 8, "the index list of face 0 goes on past its count of 3 indices"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, x, 2;;\n", 8, "face 0: expected vertex index 1 of 3, found \"x,\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n2;\n3; 0, 1, 2;,\n3; 0, x, 2;;\n", 9, "face 1: expected vertex index 1 of 3, found \"x,\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n2;\n3; 0, 1, 2;,\n3; 0, , 2;;\n", 9, "face 1: expected vertex index 1 of 3, found \",\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n2;\n3; 0, 1, 2;,\n3; 0, 100000, 2;;\n", 9, "face 1: vertex index 100000 is out of range; the mesh has 3 vertices"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0.5, 1, 2;;\n", 8, "expected ',' in the index list of face 0 after index 0, found \".5,\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n2;\n3; 0, 1, 2;,\n3; 0, -1, 2;;\n", 9, "face 1: vertex index -1 is out of range; the mesh has 3 vertices"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 3, 2;;\n", 8, "face 0: vertex index 3 is out of range; the mesh has 3 vertices"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 99999999999, 2;;\n", 8, "face 0: expected vertex index 1 of 3, found \"99999999999,\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 2147483647, 2;;\n", 8, "face 0: vertex index 2147483647 is out of range; the mesh has 3 vertices"},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 2147483648, 2;;\n", 8, "face 0: expected vertex index 1 of 3, found \"2147483648,\""},
        {head + "3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, -2147483648, 2;;\n", 8, "face 0: vertex index -2147483648 is out of range; the mesh has 3 vertices"},
        {head + "0;;\n1;\n3; 0, 1, 2;;\n", 5, "face 0: vertex index 0 is out of range; the mesh has 0 vertices"},
    };
}

TEST(MeshReader, RefusesWhatItCannotReadAsStated)
{
    for (const BadCase& c : refusedCases()) {
        // parse also requires the readings with and without scans to refuse alike.
        Parsed p = parse(c.text);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.err.what, c.what) << c.text;
        EXPECT_EQ(p.err.line, c.line) << c.text;
    }
}

TEST(MeshReader, IndicesStopAtTheLargestTheEditorReads)
{
    // 33000 vertices, so index 32768 is within the mesh but above 32767, the editor's largest,
    // while 32767 in face 0 is accepted.
    std::string text = "x\nMesh {\n33000;\n";
    for (int i = 0; i < 32999; ++i)
        text += "0; 0; 0;,\n";
    text += "1; 1; 1;;\n2;\n3; 0, 32767, 1;,\n3; 0, 32768, 1;;\n";
    Parsed p = parse(text);
    ASSERT_FALSE(p.ok);
    EXPECT_EQ(p.err.what, "face 1: vertex index 32768 is above 32767, the largest the level editor can read");
    EXPECT_EQ(p.err.line, 33006);
}

TEST(MeshReader, NormalsAreReadWhereTheyCanBeAndNeverStopAConversion)
{
    // The mesh is left open, so any MeshNormals block appended to it stands inside the mesh.
    const std::string mesh = "x\nMesh {\n3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3; 0, 1, 2;;\n";
    struct NormalsCase {
        const char* name;
        std::string text;
        // A 0 in xs marks a normal left unread, which must stay (0, 0, 0); every normal the cases
        // read has a nonzero x.
        std::vector<float> xs; // x of each normal; y is x + 0.5 where one was read, z is -1
    };
    // Traced: a count of 2 reads two normals and leaves the third zero even where more lines
    // follow; a count of 4 reads the first three; a block broken after its first normal keeps that
    // one; a template of the same name ahead of the mesh is not read as normals.
    const NormalsCase cases[] = {
        {"none", mesh, {0, 0, 0}},
        {"full", mesh + "MeshNormals {\n3;\n1;1.5;-1;,\n2;2.5;-1;,\n3;3.5;-1;;\n3;\n3; 0, 1, 2;;\n}\n", {1, 2, 3}},
        {"own count short", mesh + "MeshNormals {\n2;\n1;1.5;-1;,\n2;2.5;-1;;\n1;\n3; 0, 1, 1;;\n}\n", {1, 2, 0}},
        {"own count short, more lines than it says",
         mesh + "MeshNormals {\n2;\n1;1.5;-1;,\n2;2.5;-1;,\n3;3.5;-1;;\n}\n", {1, 2, 0}},
        {"own count long", mesh + "MeshNormals {\n4;\n1;1.5;-1;,\n2;2.5;-1;,\n3;3.5;-1;,\n4;4.5;-1;;\n}\n", {1, 2, 3}},
        {"malformed", mesh + "MeshNormals {\n3;\n1;1.5;-1;,\nbroken\n", {1, 0, 0}},
        {"truncated", mesh + "MeshNormals {\n3", {0, 0, 0}},
        {"only a template ahead", "template MeshNormals {\n <F6F23F43>\n DWORD nNormals;\n}\n" + mesh, {0, 0, 0}},
    };
    for (const NormalsCase& c : cases) {
        Parsed p = parse(c.text);
        ASSERT_TRUE(p.ok) << c.name << ": " << p.err.what;
        // The normals always match the three vertices in number, however the block reads.
        ASSERT_EQ(p.md.normals.size(), 3u) << c.name;
        for (size_t i = 0; i < 3; ++i) {
            bool read = c.xs[i] != 0;
            EXPECT_EQ(p.md.normals[i].x, c.xs[i]) << c.name << " normal " << i;
            EXPECT_EQ(p.md.normals[i].y, read ? c.xs[i] + 0.5f : 0) << c.name << " normal " << i;
            EXPECT_EQ(p.md.normals[i].z, read ? -1 : 0) << c.name << " normal " << i;
        }
    }
}

TEST(MeshReader, EveryPrefixConvertsWholeOrIsRefused)
{
    std::vector<LayoutCase> texts = layoutCases();
    // The example cube joins the layouts, so the longest text is cut at every byte too.
    texts.push_back({"the example cube", cubeText(), cubeVerts(), cubeFaces(), 4});
    for (const LayoutCase& c : texts)
        expectEveryPrefixWholeOrRefused(c.text, kPlain, c.name, [&](const mdata& md, const std::string& where) {
            EXPECT_EQ(md.verts.size(), c.verts.size()) << where;
            EXPECT_EQ(facesOf(md), c.faces) << where;
        });
}

TEST(MeshReader, CrLfTextsReadExactlyAsLfTexts)
{
    std::vector<std::string> texts = {cubeText()};
    for (const LayoutCase& c : layoutCases())
        texts.push_back(c.text);
    // The refused texts are included, so each refusal must name the same line and words with
    // either kind of line end.
    for (const BadCase& c : refusedCases())
        texts.push_back(c.text);
    expectCrLfReadsAsLf(texts, kPlain);
}

// One input-check case: whether TestInfile accepts the text, and whether it prints the warning
// about more than one mesh.
struct CheckCase {
    const char* name;
    std::string text;
    bool accepted;
    bool warned;
};

TEST(InputCheck, AcceptsRefusesAndWarns)
{
    // The warning is compared verbatim, including the blank before the second line end.
    const std::string warning = "File contains more than one Meshes.\nOnly the first object will be converted. \n"
                                "Please edit the .x file for more objects.\n";
    const std::string mesh = "\nMesh {\n0;;\n0;;\n";
    // Worked from the cases: the header must be "Mesh {" at the start of a line after the first
    // and must be followed by "MeshMaterialList"; the warning comes only when another header
    // follows that list, so a second header before the only list gives none.
    const CheckCase cases[] = {
        {"empty", "", false, false},
        {"no mesh", "xof 0302txt 0032\nFrame {\n}\n", false, false},
        {"indented header", "x\n  Mesh {\n0;;\n0;;\nMeshMaterialList {\n}\n", false, false},
        {"named header", "x\nMesh cube {\n0;;\n0;;\nMeshMaterialList {\n}\n", false, false},
        {"lower-case header", "x\nmesh {\n0;;\n0;;\nMeshMaterialList {\n}\n", false, false},
        {"header on the first line", "Mesh {\n0;;\n0;;\nMeshMaterialList {\n}\n", false, false},
        {"no material list", "x" + mesh, false, false},
        {"material list only ahead of the mesh", "x\nMeshMaterialList {\n}" + mesh, false, false},
        {"one mesh", "x" + mesh + "MeshMaterialList {\n}\n", true, false},
        {"two meshes with lists", "x" + mesh + "MeshMaterialList {\n}" + mesh + "MeshMaterialList {\n}\n", true, true},
        {"only the second mesh has a list", "x" + mesh + mesh + "MeshMaterialList {\n}\n", true, false},
        {"the list's name ends the file", "x" + mesh + "MeshMaterialList", true, false},
        {"a second header ends the file", "x" + mesh + "MeshMaterialList {\n}\nMesh {", true, true},
    };
    for (const CheckCase& c : cases) {
        testing::internal::CaptureStdout();
        bool accepted = TestInfile(c.text);
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(console, c.warned ? warning : "") << c.name;
    }
}

// One pass finds where the text ends, at its first NUL byte, and each landmark
// of the input check exactly where a search of the text from the one before
// finds it, also across the stretches the pass takes at a time.
TEST(InputCheck, OnePassFindsTheEndAndTheLandmarks)
{
    const size_t npos = std::string_view::npos;
    const std::string mesh = "\nMesh {\n0;;\n0;;\n", list = "MeshMaterialList {\n}\n";
    // 70000 bytes, more than one stretch of the scan, so that landmarks and the NUL land in later
    // stretches.
    const std::string far(70000, 'x'); // more than one stretch
    struct ScanCase {
        const char* name;
        std::string file;
        size_t length, marker, list, second;
    };
    // S is the length of a stretch, as the cases that split a marker at a stretch's end take it.
    const size_t M = mesh.size(), L = list.size(), F = far.size(), S = 65536;
    // Offsets traced for "one mesh": marker 1 is the line end after "x" that precedes "Mesh {",
    // list 1 + M is where "MeshMaterialList" starts, and second is npos as no header follows; the
    // text ends at its first NUL, so what follows a NUL is never searched.
    const ScanCase cases[] = {
        {"empty", "", 0, npos, npos, npos},
        {"one mesh", "x" + mesh + list, 1 + M + L, 1, 1 + M, npos},
        {"two meshes", "x" + mesh + list + mesh + list, 1 + 2 * (M + L), 1, 1 + M, 1 + M + L},
        {"a NUL ends the text, and what follows it does not count", "x" + mesh + std::string(1, '\0') + list, 1 + M,
         1, npos, npos},
        {"a NUL first", std::string(1, '\0') + "x" + mesh + list, 0, npos, npos, npos},
        {"a NUL in the second stretch", far + std::string(1, '\0') + far, F, npos, npos, npos},
        {"landmarks in later stretches", far + mesh + far + list + far + mesh, 3 * F + 2 * M + L, F, 2 * F + M,
         3 * F + M + L},
        {"a marker split by the end of a stretch", std::string(S - 3, 'y') + mesh + list, S - 3 + M + L, S - 3,
         S - 3 + M, npos},
        {"a list ahead of the marker does not count", "x" + list + mesh, 1 + L + M, 1 + L, npos, npos},
        {"the marker's own word is no list", "x\nMesh {\nMesh {", 15, 1, npos, npos},
        {"a marker whose line end closes a stretch", std::string(S - 1, 'y') + mesh + list, S - 1 + M + L, S - 1,
         S - 1 + M, npos},
        {"no line end before the word", "xMesh {\nMeshMaterialList\n", 25, npos, npos, npos},
        {"a word cut off at the end", "x\nMesh {\nMeshMaterialLis", 24, 1, npos, npos},
        {"the first marker after the list is the second one", "x" + mesh + list + mesh + mesh, 1 + 3 * M + L, 1,
         1 + M, 1 + M + L},
        {"a header on the first line is no marker", "Mesh {\n" + list + mesh, 7 + L + M, 7 + L, npos, npos},
    };
    for (const ScanCase& c : cases) {
        // A copy of exactly the file's size, so that the sanitizer sees any read past its end.
        std::unique_ptr<char[]> exact(new char[c.file.size() ? c.file.size() : 1]);
        std::memcpy(exact.get(), c.file.data(), c.file.size());
        TextScan scan = ScanText(std::string_view(exact.get(), c.file.size()));
        // The scanned text must point into the caller's bytes, not into a copy.
        EXPECT_EQ(scan.text.data(), exact.get()) << c.name;
        EXPECT_EQ(scan.text.size(), c.length) << c.name;
        EXPECT_EQ(scan.marker, c.marker) << c.name;
        EXPECT_EQ(scan.list, c.list) << c.name;
        EXPECT_EQ(scan.second, c.second) << c.name;
    }
}

// Every landmark search moves on from each near miss: an indented header far
// into the text is passed once, not once for every character before it. Done
// again for each of those characters, this search would run for hours.
TEST(InputCheck, SearchesPastANearMissOnce)
{
    // More than 32 MiB of comment lines, then an indented header that is no header, then the real
    // one the reader must find.
    std::string text = "xof 0302txt 0032\n";
    const std::string comment = "// a line of comment before the room\n";
    while (text.size() < (32u << 20))
        text += comment;
    text += "  Mesh {\n}\nMesh {\n1;\n1; 2; 3;;\n1;\n1; 0;;\nMeshMaterialList {\n}\n";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(TestInfile(text));
    testing::internal::GetCapturedStdout();
    // parse reads the long text four times as well, with and without the scans, so each way of
    // reading must pass the near miss once.
    Parsed p = parse(text);
    ASSERT_TRUE(p.ok) << p.err.what;
    expectVerts(p.md, {{1, 2, 3}}, "the mesh after the indented header");
}

TEST(InputCheck, OnlyTheFirstMeshIsRead)
{
    // The second mesh states two vertices and a face of two corners; none of it may reach the
    // record.
    const std::string text = "x\nMesh {\n1;\n1;2;3;;\n1;\n1; 0;;\nMeshMaterialList {\n}\n"
                             "Mesh {\n2;\n4;5;6;,\n7;8;9;;\n1;\n2; 0, 1;;\nMeshMaterialList {\n}\n";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(TestInfile(text));
    testing::internal::GetCapturedStdout();
    Parsed p = parse(text);
    ASSERT_TRUE(p.ok);
    expectVerts(p.md, {{1, 2, 3}}, "first mesh");
    EXPECT_EQ(facesOf(p.md), (std::vector<std::vector<int>>{{0}}));
}

// A mesh of four vertices and two triangles, then `blocks`, then the mesh's
// closing brace: the texture blocks to be read stand in `blocks`.
static std::string texturedMesh(const std::string& blocks, const std::string& before = "")
{
    return "xof 0302txt 0032\n" + before + "Frame Room {\nMesh {\n4;\n0.0; 0.0; 0.0;,\n1.0; 0.0; 0.0;,\n"
           "1.0; 1.0; 0.0;,\n0.0; 1.0; 0.0;;\n2;\n3; 0, 1, 2;,\n3; 0, 2, 3;;\n" + blocks + "}\n}\n";
}

// A Material block under `header` with fixed numeric data, holding a TextureFilename block only
// when `texture` is given.
static std::string material(const std::string& header, const std::string& texture = "")
{
    return header + " {\n 0.8; 0.8; 0.8; 1.0;;\n 0.5;\n 1.0; 1.0; 1.0;;\n 0.0; 0.0; 0.0;;\n" +
           (texture.empty() ? "" : " TextureFilename {\"" + texture + "\";}\n") + "}\n";
}

// `indices` holds the material count, the index count and the index list; `materials` follows them
// inside the block.
static std::string materialList(const std::string& indices, const std::string& materials)
{
    return "MeshMaterialList {\n" + indices + "\n" + materials + "}\n";
}

// One u, v per vertex, four in all; negative and above-1 values show that nothing is clamped.
static const std::string kCoords = "MeshTextureCoords {\n4;\n0.0; 0.0;,\n1.0; 0.25;,\n1.0; 1.0;,\n-0.5; 2.0;;\n}\n";
// kCoords taken corner by corner: face {0, 1, 2} takes the first three pairs, face {0, 2, 3} takes
// (0, 0), (1, 1) and (-0.5, 2).
static const std::vector<std::vector<muv>> kCornerUvs = {{{0, 0}, {1, 0.25f}, {1, 1}}, {{0, 0}, {1, 1}, {-0.5f, 2}}};

// One textured text: the expected texture names in their order, each face's index into them,
// whether the corners carry kCornerUvs, and the console line about textures.
struct TexturedCase {
    const char* name;
    std::string text;
    std::vector<std::string> textures;
    std::vector<int> faces;
    bool coords; // the corners carry kCornerUvs, or nothing
    const char* found;
};

// Texts that state a mesh's textures plainly, in the layouts real writers use;
// each must arrive exactly as stated.
static std::vector<TexturedCase> texturedCases()
{
    const std::string grid = material("Material Material", "CED Grid1.tga");
    std::string longList;
    // 3000 short faces inside a MeshNormals block the texture reader passes over, making the block
    // longer than one search stretch.
    for (int i = 0; i < 3000; ++i)
        longList += "3;0,0,0;,\n";
    // Traced from the cases: with indices 1, 0 the names are listed in order of first use, so
    // "Floor" is 0 and "Wall" 1; an index naming no listed material, like 5, gives the face the
    // name "", which also takes a place in the list; a Material without a file name gives its own
    // name, or "" when it has none.
    return {
        {"a texture inside the Blender material",
         texturedMesh(materialList("1;\n2;\n0,\n0;;", grid) + kCoords), {"CED Grid1"}, {0, 0}, true,
         "Found 1 textures\n"},
        {"texture-only materials all named Mat1",
         texturedMesh(materialList("2;\n2;\n1,\n0;;", material("Material Mat1", "C:\\\\tex\\\\Wall.bmp") +
                                                       material("Material Mat1", "Floor.PNG")) + kCoords),
         {"Floor", "Wall"}, {0, 1}, true, "Found 2 textures\n"},
        {"0 materials, every index 0", texturedMesh("MeshMaterialList {\n0;\n2;\n0,\n0;;\n}\n" + kCoords), {""},
         {0, 0}, true, "Found 0 textures; 2 faces have none\n"},
        {"references to materials before the mesh",
         texturedMesh(materialList("2;\n2;\n0,\n1;;", "{ Stone }\n{Brick}\n") + kCoords,
                      material("Material Brick", "brick.tga") + material("Material Stone")),
         {"Stone", "brick"}, {0, 1}, true, "Found 2 textures\n"},
        {"one index for every face", texturedMesh(materialList("1;\n1;\n0;;", grid)), {"CED Grid1"}, {0, 0}, false,
         "Found 1 textures\n"},
        {"compact separators",
         texturedMesh("MeshMaterialList{2;2;1,0;;" + material("Material A", "a.tga") + material("Material B", "b.tga") +
                      "}MeshTextureCoords{4;0.0;0.0;,1.0;0.25;,1.0;1.0;,-0.5;2.0;;}"),
         {"b", "a"}, {0, 1}, true, "Found 2 textures\n"},
        {"in any order beside the normals, with comments and names",
         texturedMesh("// the texture coordinates first, not { \"these\" }\nMeshTextureCoords uv0 {\n4;\n0.0; 0.0;,\n"
                      "1.0; 0.25;,\n1.0; 1.0;,\n-0.5; 2.0;;\n}\nMeshNormals {\n1;\n0;0;1;;\n2;\n3;0,0,0;,3;0,0,0;; # {\n}\n"
                      "# then the materials } {\n/ MeshMaterialList mats {\n1;\n1;\n0; // \"\n" + grid + "} // done }\n"),
         {"CED Grid1"}, {0, 0}, true, "Found 1 textures\n"},
        // Numbers, comments and strings in a block that is passed over do not
        // end it, however long it runs.
        {"passed over: comments, a lone slash, a string holding a brace, a block longer than a search stretch",
         texturedMesh("MeshNormals {\n1; // one normal\n0;0;1;; # for all faces\n2; / \n" + longList +
                      "}\nVertexDuplicationIndices {\n\"a } b\";\n}\n" + materialList("1;\n1;\n0;;", grid) + kCoords),
         {"CED Grid1"}, {0, 0}, true, "Found 1 textures\n"},
        {"words before a separator head no block",
         texturedMesh(materialList("2;\n2;\n0,\n1;;", "Stray words; " + material("Material") + "stray; { Brick }\n"),
                      material("Material Brick", "brick.tga")),
         {"", "brick"}, {0, 1}, false, "Found 1 textures; 1 faces have none\n"},
        {"a string holding a brace among a material's data",
         texturedMesh(materialList("1;\n1;\n0;;", "Material A {\n 0.8; 0.8; 0.8; 1.0;;\n \"not { a block\";\n"
                                                   " TextureFilename {\"a.tga\";}\n}\n")),
         {"a"}, {0, 0}, false, "Found 1 textures\n"},
        {"only the first block of each kind counts",
         texturedMesh(materialList("1;\n1;\n0;;", grid) + kCoords +
                      materialList("2;\n1;\n1;;", material("Material B", "b.tga") + material("Material C", "c.tga")) +
                      "MeshTextureCoords {\n4;\n9;9;,\n9;9;,\n9;9;,\n9;9;;\n}\n"),
         {"CED Grid1"}, {0, 0}, true, "Found 1 textures\n"},
        {"a material's own name, or none",
         texturedMesh(materialList("2;\n2;\n0,\n1;;", material("Material Matcen.Lightning") + material("Material"))),
         {"Matcen.Lightning", ""}, {0, 1}, false, "Found 1 textures; 1 faces have none\n"},
        {"file names after their folders, without an image's extension",
         texturedMesh(materialList("2;\n2;\n0,\n1;;", material("Material A", "textures\\\\CED Grid1.TGA") +
                                                       material("Material B", "a/b/Matcen.Lightning"))),
         {"CED Grid1", "Matcen.Lightning"}, {0, 1}, false, "Found 2 textures\n"},
        {"an index that names no listed material",
         texturedMesh(materialList("1;\n2;\n5,\n0;;", grid)), {"", "CED Grid1"}, {0, 1}, false,
         "Found 1 textures; 1 faces have none\n"},
        {"blocks of these names outside the mesh do not count",
         "xof 0302txt 0032\ntemplate MeshTextureCoords {\n <F6F23F40>\n DWORD nTextureCoords;\n}\n"
         "Mesh {\n4;\n0;0;0;,\n1;0;0;,\n1;1;0;,\n0;1;0;;\n2;\n3; 0, 1, 2;,\n3; 0, 2, 3;;\n}\n"
         "Mesh {\n0;;\n0;;\n" + materialList("1;\n1;\n0;;", grid) + kCoords + "}\n",
         {""}, {0, 0}, false, "Found 0 textures; 2 faces have none\n"},
        {"indices with leading zeros, and blanks before their separators",
         texturedMesh(materialList("2;\n2;\n000001,\n0 ;;", material("Material A", "a.tga") + material("Material B", "b.tga"))),
         {"b", "a"}, {0, 1}, false, "Found 2 textures\n"},
        {"names listed once, in order of first use",
         texturedMesh(materialList("3;\n2;\n2,\n2;;", material("Material A", "one.tga") + material("Material B", "two") +
                                                       material("Material C", "three.png"))),
         {"three"}, {0, 0}, false, "Found 1 textures\n"},
        // A CR LF inside the name reads as the one line end it stands for.
        {"a file name broken over two lines, and one that ends with a line end",
         texturedMesh(materialList("2;\n2;\n0,\n1;;", material("Material A", "Stone\nWall.tga") + material("Material B", "Grid\n"))),
         {"Stone\nWall", "Grid\n"}, {0, 1}, false, "Found 2 textures\n"},
        {"file extensions only at the end",
         texturedMesh(materialList("2;\n2;\n0,\n1;;", material("Material A", "y.tga.tga") + material("Material B", "x.ogf.bak"))),
         {"y.tga", "x.ogf.bak"}, {0, 1}, false, "Found 2 textures\n"},
        {"a file name that is only an image's extension",
         texturedMesh(materialList("1;\n1;\n0;;", material("Material A", "dir/.TGA"))), {""}, {0, 0}, false,
         "Found 0 textures; 2 faces have none\n"},
        {"TextureFileName spelled so, after other blocks of the material",
         texturedMesh(materialList("2;\n2;\n0,\n1;;", "Material A {\n 1.0;;\n Shine { 2; }\n TextureFileName {\"a.tga\";}\n}\n"
                                                       "Material B {\n 1.0;;\n Shine { 2; }\n}\n")),
         {"a", "B"}, {0, 1}, false, "Found 2 textures\n"},
    };
}

// Each face's corners' u, v, looked up by the corner's vertex in md.uvs; faces stay empty when no
// coordinates were read.
static std::vector<std::vector<muv>> uvsOf(const mdata& md)
{
    std::vector<std::vector<muv>> uvs(md.faces.size());
    if (!md.uvs.empty())
        for (size_t i = 0; i < md.faces.size(); ++i)
            for (int32_t t = 0; t < md.faces[i].num_verts; ++t)
                uvs[i].push_back(md.uvs[size_t(md.face_verts[size_t(md.faces[i].first + t)])]);
    return uvs;
}

// A byte comparison, so that -0.0 and 0.0 differ in the vector comparison below.
static bool operator==(const muv& a, const muv& b)
{
    return std::memcmp(&a, &b, sizeof(muv)) == 0;
}

TEST(TextureReader, ReadsEveryLayoutAsItStands)
{
    for (const TexturedCase& c : texturedCases()) {
        Parsed p = parse(c.text, kTextured);
        ASSERT_TRUE(p.ok) << c.name << ": line " << p.err.line << ": " << p.err.what;
        EXPECT_TRUE(p.md.textured) << c.name;
        EXPECT_EQ(p.md.textures, c.textures) << c.name;
        EXPECT_EQ(std::vector<int>(p.md.face_textures.begin(), p.md.face_textures.end()), c.faces) << c.name;
        // Without coordinates each of the two faces must hold an empty list.
        EXPECT_TRUE(uvsOf(p.md) == (c.coords ? kCornerUvs : std::vector<std::vector<muv>>{{}, {}})) << c.name;
        EXPECT_EQ(p.md.uvs.size(), c.coords ? 4u : 0u) << c.name;
        EXPECT_EQ(p.console, "Found 4 vertices\nFound 2 faces\n" + std::string(c.found)) << c.name;
        // Without the option, the same text reads as it always did.
        Parsed plain = parse(c.text);
        ASSERT_TRUE(plain.ok) << c.name;
        EXPECT_FALSE(plain.md.textured) << c.name;
        EXPECT_TRUE(plain.md.textures.empty() && plain.md.face_textures.empty() && plain.md.uvs.empty()) << c.name;
        EXPECT_EQ(plain.console, "Found 4 vertices\nFound 2 faces\n") << c.name;
    }
}

// The texture blocks' texts the reader must refuse, with the line and the message.
static std::vector<BadCase> refusedTextureCases()
{
    // Worked from the cases: a count that differs from the vertex count is reported as such even
    // where the rest of the file is also too short for it; a referenced Material must stand at the
    // top of the file before the mesh, not after it nor inside a frame, and its name is cut to 64
    // characters in the message.
    const std::string grid = material("Material Material", "grid.tga");
    // The mesh's blocks start on line 12 of texturedMesh's text.
    return {
        {texturedMesh("MeshTextureCoords {\n3;\n0;0;,\n1;0;,\n1;1;;\n}\n"), 13,
         "the texture coordinate count is 3; the mesh has 4 vertices"},
        {texturedMesh("MeshTextureCoords {\n;\n}\n"), 13, "expected the texture coordinate count, found \";\""},
        // A texture coordinate takes at least four characters.
        {texturedMesh("MeshTextureCoords {\n4;    \n}\n"), 13,
         "the texture coordinate count is larger than the rest of the file could hold"},
        {texturedMesh("MeshTextureCoords {\n3;    \n}\n"), 13, "the texture coordinate count is 3; the mesh has 4 vertices"},
        {texturedMesh("MeshTextureCoords {\n4;\n0;0;,\nx;0;,\n1;1;,\n0;1;;\n}\n"), 15,
         "texture coordinate 1: expected u, found \"x;0;,\""},
        {texturedMesh("MeshTextureCoords {\n4;\n0;0;,\n1;0;,\n1e39;1;,\n0;1;;\n}\n"), 16,
         "texture coordinate 2: u is beyond the range of a float"},
        {texturedMesh("MeshTextureCoords {\n4;\n0;0;,\n1;0;,\n1;1;,\n0;-1e39;;\n}\n"), 17,
         "texture coordinate 3: v is beyond the range of a float"},
        {texturedMesh("MeshTextureCoords {\n4;\n0;0;,\n1;0;,\n1;1;,\n0;inf;;\n}\n"), 17,
         "texture coordinate 3: expected v, found \"inf;;\""},
        {texturedMesh("MeshTextureCoords {\n4;\n0;0;,\n1 0;,\n1;1;,\n0;1;;\n}\n"), 15,
         "texture coordinate 1: expected ';' after u, found \"0;,\""},
        {texturedMesh("MeshTextureCoords {\n4;\n0;0;,\n1;0;,\n1;1;;\n}\n"), 16,
         "the texture coordinate list ends after 3 of 4 texture coordinates"},
        {texturedMesh("MeshTextureCoords {\n4;\n0;0;,\n1;0;,\n1;1;,\n0;1;,\n0;1;;\n}\n"), 17,
         "the texture coordinate list goes on past its count of 4 texture coordinates"},
        {texturedMesh("MeshMaterialList {\nx;\n}\n"), 13, "expected the material count, found \"x;\""},
        {texturedMesh("MeshMaterialList {\n1;\n3;\n0,0,0;;\n" + grid + "}\n"), 14,
         "the material list gives 3 material indices; the mesh has 2 faces (or give 1 for all)"},
        {texturedMesh("MeshMaterialList {\n1;\n0;\n;\n" + grid + "}\n"), 14,
         "the material list gives 0 material indices; the mesh has 2 faces (or give 1 for all)"},
        {texturedMesh("MeshMaterialList {\n1;\n2;\n0;;\n" + grid + "}\n"), 15,
         "the material index list ends after 1 of 2 indices"},
        {texturedMesh("MeshMaterialList {\n1;\n2;\n0,\nzero;;\n" + grid + "}\n"), 16,
         "expected material index 1 of 2, found \"zero;;\""},
        {texturedMesh("MeshMaterialList {\n1;\n2;\n,0;;\n" + grid + "}\n"), 15,
         "expected material index 0 of 2, found \",0;;\""},
        // Counts just within and just past what the rest of the file could
        // hold: a material takes at least three characters, an index two.
        {texturedMesh("MeshMaterialList {\n6;\n1;\n0;;\n}\n"), 13,
         "the material count is larger than the rest of the file could hold"},
        {texturedMesh("MeshMaterialList {\n5;\n1;\n0;;\n}\n"), 16, "the material list ends after 0 of 5 materials"},
        {texturedMesh("MeshMaterialList {\n1;\n5;\n}\n"), 14,
         "the material index count is larger than the rest of the file could hold"},
        {texturedMesh("MeshMaterialList {\n1;\n4;\n}\n"), 14,
         "the material list gives 4 material indices; the mesh has 2 faces (or give 1 for all)"},
        {texturedMesh(materialList("2;\n2;\n0,\n1;;", grid)), 24, "the material list ends after 1 of 2 materials"},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", grid + grid)), 24,
         "the material list goes on past its count of 1 materials"},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "{ Ghost }\n")), 17,
         "material 0: no Material named \"Ghost\" stands before the mesh at the top of the file"},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "{ Late }\n")) + material("Material Late"), 17,
         "material 0: no Material named \"Late\" stands before the mesh at the top of the file"},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "{ Inner }\n"), "Frame Other {\n" + material("Material Inner") + "}\n"),
         25, "material 0: no Material named \"Inner\" stands before the mesh at the top of the file"},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "{ Stone Wall }\n")), 17,
         "material 0: expected a material's name in \"{ }\", found \"{\""},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "{ " + std::string(70, 'g') + " }\n")), 17,
         "material 0: no Material named \"" + std::string(64, 'g') + "\" stands before the mesh at the top of the file"},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "{ Bad }\n"), "Material Bad {\n TextureFilename { bad.tga; }\n}\n"), 3,
         "material 0: expected the texture's file name in quotes, found \"bad.tga;\""},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "{ }\n")), 17,
         "material 0: expected a material's name in \"{ }\", found \"{\""},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "Mesh {\n}\n")), 17,
         "material 0: expected a Material block or a reference to one, found \"Mesh\""},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "Material A {\n1;1;1;1;;\n TextureFilename { grid.tga; }\n}\n")), 19,
         "material 0: expected the texture's file name in quotes, found \"grid.tga;\""},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "Material A {\n TextureFilename { \"grid.tga; }\n}\n}\n")), 18,
         "material 0: the texture's file name has no closing '\"'"},
        {texturedMesh(materialList("1;\n2;\n0,\n0;;", "Material A {\n TextureFilename { \"grid" + std::string(1, '\0') +
                                                      ".tga\"; }\n}\n")), 18,
         "material 0: the texture's file name holds a byte of value 0"},
    };
}

TEST(TextureReader, RefusesWhatItCannotReadAsStated)
{
    for (const BadCase& c : refusedTextureCases()) {
        Parsed p = parse(c.text, kTextured);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.err.what, c.what) << c.text;
        EXPECT_EQ(p.err.line, c.line) << c.what;
        // Without the option, the texture blocks are not read at all.
        EXPECT_TRUE(parse(c.text).ok) << c.what;
    }
}

// The level editor's table of names holds 2800: a room that needs more is refused.
TEST(TextureReader, AtMost2800TexturesAndEachLongNameWhole)
{
    for (int count : {2800, 2801}) {
        // Each face gets its own material and so its own texture, so `count` faces give `count`
        // names.
        std::string text = "xof\nMesh {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n" + std::to_string(count) + ";\n";
        std::string indices, materials;
        for (int i = 0; i < count; ++i) {
            text += std::string("3; 0, 1, 2;") + (i + 1 < count ? ",\n" : ";\n");
            indices += std::to_string(i) + (i + 1 < count ? ",\n" : ";;\n");
            materials += "Material {\n TextureFilename {\"texture " + std::to_string(i) + ".tga\";}\n}\n";
        }
        text += "MeshMaterialList {\n" + std::to_string(count) + ";\n" + std::to_string(count) + ";\n" + indices +
                materials + "}\n}\n";
        Parsed p = parse(text, kTextured);
        if (count == 2800) {
            ASSERT_TRUE(p.ok) << p.err.what;
            EXPECT_EQ(p.md.textures.size(), 2800u);
            // Names come after their folders without the image's extension, so "texture 2799.tga"
            // becomes "texture 2799".
            EXPECT_EQ(p.md.textures.back(), "texture 2799");
            EXPECT_EQ(p.md.face_textures.back(), 2799);
        } else {
            EXPECT_FALSE(p.ok);
            EXPECT_EQ(p.err.what, "the material list gives the room more than 2800 textures, the most the level editor reads");
            EXPECT_EQ(p.err.line, 2809); // the material list's first line
        }
    }
    // A long name is read whole: the writer keeps what the editor keeps, and says so.
    const std::string longName(60, 'n');
    Parsed p = parse(texturedMesh(materialList("1;\n1;\n0;;", material("Material A", longName + ".tga"))),
                     kTextured);
    ASSERT_TRUE(p.ok) << p.err.what;
    EXPECT_EQ(p.md.textures, std::vector<std::string>{longName});
}

TEST(TextureReader, EveryPrefixConvertsWholeOrIsRefused)
{
    for (const TexturedCase& c : texturedCases())
        expectEveryPrefixWholeOrRefused(c.text, kTexturedWelded, c.name, [&](const mdata& md, const std::string& where) {
            EXPECT_EQ(md.face_textures.size(), 2u) << where;
            EXPECT_TRUE(md.uvs.empty() || md.uvs.size() == 4) << where;
        });
}

TEST(TextureReader, CrLfTextsReadExactlyAsLfTexts)
{
    std::vector<std::string> texts;
    for (const TexturedCase& c : texturedCases())
        texts.push_back(c.text);
    // The refused texture texts are included, so they too must fail on the same line with the same
    // words under either line end.
    for (const BadCase& c : refusedTextureCases())
        texts.push_back(c.text);
    expectCrLfReadsAsLf(texts, kTextured);
}
