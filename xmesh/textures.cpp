// The texture blocks of the mesh: its texture coordinates and its material
// list, read as any writer of .x text may state them. Unlike the vertex and
// face lists these are read as blocks: a block is "Type [Name] {" up to its
// matching "}", and what it holds may run in any order among other blocks.
#include "xmesh/textures.h"

#include "driver/limits.h"
#include "xmesh/linescan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace xmesh {

// What a block holds besides its data: white space, and comments, which run
// from "//" or "#" to the end of their line.
static void skipFiller(stelle& at)
{
    for (;;) {
        skipSpace(at);
        if (at.p == at.end || !(*at.p == '#' || (*at.p == '/' && at.p + 1 < at.end && at.p[1] == '/')))
            return;
        const void* eol = std::memchr(at.p, '\n', size_t(at.end - at.p));
        at.p = eol ? static_cast<const char*>(eol) : at.end;
    }
}

// A word of the text: a name, a keyword or a number.
static bool isWordChar(char ch)
{
    unsigned char c = (unsigned char)ch;
    return c > ' ' && c != '{' && c != '}' && c != '"' && c != ';' && c != ',' && c != '#' && c != '/';
}

// The word at the cursor, which moves past it; empty where no word stands there.
static std::string_view readWord(stelle& at)
{
    const char* s = at.p;
    while (at.p < at.end && isWordChar(*at.p))
        ++at.p;
    return std::string_view(s, size_t(at.p - s));
}

// Moves past the string whose opening '"' is behind the cursor; false when it has no closing '"'.
static bool skipString(stelle& at)
{
    const void* quote = std::memchr(at.p, '"', size_t(at.end - at.p));
    at.p = quote ? static_cast<const char*>(quote) + 1 : at.end;
    return quote != nullptr;
}

// The characters that count for a block's extent: its braces, a quote, and
// what may start a comment.
constexpr char kBlockMarks[] = {'{', '}', '"', '#', '/'};

// The first character in [p, end) that counts for a block's extent; `end`
// where none does. Searched for a cache-sized stretch at a time, each
// character's search stopping at the first one found so far: a long list of
// numbers costs one pass.
static const char* nextMark(const char* p, const char* end)
{
    const size_t kStretch = size_t(1) << 14;
    for (; p < end; p += kStretch) {
        const char* stop = p + std::min(kStretch, size_t(end - p));
        const char* first = stop;
        for (char mark : kBlockMarks)
            if (const void* q = std::memchr(p, mark, size_t(first - p)))
                first = static_cast<const char*>(q);
        if (first < stop)
            return first;
        if (stop == end)
            break;
    }
    return end;
}

// Moves past the rest of the block whose '{' is behind the cursor: to just
// after its '}', or to the end of the text. Long lists of numbers are passed
// at the speed of a search: only braces, strings and comments count.
static void skipBlock(stelle& at)
{
    static const struct Marks {
        bool mark[256] = {};
        Marks()
        {
            for (char c : kBlockMarks)
                mark[(unsigned char)c] = true;
        }
    } marks;
    int64_t depth = 1;
    while (at.p < at.end) {
        if (at.scans) {
            at.p = nextMark(at.p, at.end);
            if (at.p == at.end)
                return;
        }
        unsigned char c = (unsigned char)*at.p;
        if (!marks.mark[c]) {
            ++at.p;
            continue;
        }
        if (c == '#' || c == '/') {
            skipFiller(at);
            if (at.p < at.end && *at.p == '/') // a '/' that starts no comment
                ++at.p;
            continue;
        }
        ++at.p;
        if (c == '"')
            skipString(at);
        else if (c == '{')
            ++depth;
        else if (--depth == 0)
            return;
    }
}

// A block inside the one whose content is being walked: "Type Name {",
// "Type {", or "{" alone, as a reference to another block is written.
struct Block {
    std::string_view type, name;
    stelle header; // where the block begins, for messages
};

// Moves to the content of the next block inside the one being walked; false,
// after its closing '}' or at the end of the text, when none is left. The
// caller reads or skips the content.
static bool nextBlock(stelle& at, Block& block)
{
    std::string_view words[2];
    stelle first = at;
    int count = 0;
    for (;;) {
        skipFiller(at);
        if (at.p == at.end)
            return false;
        char c = *at.p;
        if (isWordChar(c)) {
            if (count == 2) {
                words[0] = words[1];
                count = 1;
            }
            if (count == 0)
                first = at;
            words[count++] = readWord(at);
            continue;
        }
        ++at.p;
        if (c == '{') {
            block.type = count > 0 ? words[0] : std::string_view();
            block.name = count > 1 ? words[1] : std::string_view();
            block.header = count > 0 ? first : stelle{at.begin, at.p - 1, at.end, at.scans};
            return true;
        }
        if (c == '}')
            return false;
        if (c == '"')
            skipString(at);
        count = 0; // a separator: the words before it head no block
    }
}

// The texture name a file name stands for: the name after its folders, without
// the extension of an image file. The level editor's texture pages are named
// so, with blanks and dots in their names.
static std::string textureName(std::string_view quoted)
{
    const std::string name = withLfLineEnds(quoted.data(), quoted.data() + quoted.size());
    std::string_view file = name;
    size_t slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    for (std::string_view image : IMAGE_EXTENSIONS) {
        size_t n = image.size();
        if (file.size() >= n && std::equal(file.end() - n, file.end(), image.begin(),
                                           [](char a, char b) { return std::tolower((unsigned char)a) == b; })) {
            file.remove_suffix(n);
            break;
        }
    }
    return std::string(file);
}

// The texture of material k, whose content is at the cursor: the name of its
// texture file, or else its own name as the file writes it.
static bool materialTexture(stelle at, std::string_view name, int32_t k, std::string& texture, ReadError* err)
{
    Block child;
    while (nextBlock(at, child)) {
        if (child.type == "TextureFilename" || child.type == "TextureFileName") {
            skipFiller(at);
            if (at.p == at.end || *at.p != '"')
                return refuse(err, at, "material %d: expected the texture's file name in quotes, found %s", k,
                              found(at).c_str());
            stelle open = at;
            ++at.p;
            const char* start = at.p;
            if (!skipString(at))
                return refuse(err, open, "material %d: the texture's file name has no closing '\"'", k);
            std::string_view file(start, size_t(at.p - 1 - start));
            // The room file ends each name with a NUL byte.
            if (file.find('\0') != std::string_view::npos)
                return refuse(err, open, "material %d: the texture's file name holds a byte of value 0", k);
            texture = textureName(file);
            return true;
        }
        skipBlock(at);
    }
    texture = std::string(name);
    return true;
}

// The content of the Material named `name` that stands at the top level of the
// text before `mesh`, where the mesh block begins.
static bool topMaterial(const stelle& text, const char* mesh, std::string_view name, stelle& content)
{
    stelle at{text.begin, text.begin, mesh, text.scans};
    Block block;
    while (nextBlock(at, block)) {
        if (block.type == "Material" && block.name == name) {
            content = stelle{text.begin, at.p, text.end, text.scans};
            return true;
        }
        skipBlock(at);
    }
    return false;
}

// The material list whose content is at the cursor, which moves past its
// closing '}': its materials' textures, and each face's texture by its
// material's index. An index that names no listed material gives the face no
// texture, as Blender 2.4x writes a mesh without materials: "0;" materials,
// every index 0.
static bool readMaterialList(stelle& at, const stelle& text, const char* mesh, mdata* md,
                             std::vector<std::string>& names, std::vector<int32_t>& indices, ReadError* err)
{
    int32_t count = 0, listed = 0;
    if (!readCount(at, count, "material count", 3, err) || !readCount(at, listed, "material index count", 2, err))
        return false;
    if (listed != md->numfaces && listed != 1)
        return refuse(err, at, "the material list gives %d material indices; the mesh has %d faces (or give 1 for all)",
                      listed, md->numfaces);
    indices.resize(size_t(listed));
    const ListName list{"the material index list", -1, "index", "indices"};
    for (int32_t i = 0; i < listed; ++i) {
        if (at.scans && (i = commonIndices(at, indices, i)) == listed)
            break;
        if (readInt(at, indices[size_t(i)]) != Num::ok)
            return refuse(err, at, "expected material index %d of %d, found %s", i, listed, found(at).c_str());
        if (!listSeparator(at, i, listed, list, err))
            return false;
    }
    emptyList(at); // the list may close with ";;"

    Block block;
    for (int32_t k = 0;; ++k) {
        stelle before = at;
        if (!nextBlock(at, block)) {
            if (k == count)
                return true;
            skipFiller(before);
            return refuse(err, before, "the material list ends after %d of %d materials", k, count);
        }
        if (k == count)
            return refuse(err, block.header, "the material list goes on past its count of %d materials", count);
        names.emplace_back();
        if (block.type == "Material") {
            if (!materialTexture(at, block.name, k, names.back(), err))
                return false;
        } else if (block.type.empty()) {
            // A reference, "{ Name }", to a material stated before the mesh.
            skipFiller(at);
            std::string_view name = readWord(at);
            skipFiller(at);
            if (name.empty() || at.p == at.end || *at.p != '}')
                return refuse(err, block.header, "material %d: expected a material's name in \"{ }\", found %s", k,
                              found(block.header).c_str());
            stelle content;
            if (!topMaterial(text, mesh, name, content))
                return refuse(err, block.header,
                              "material %d: no Material named \"%.*s\" stands before the mesh at the top of the file",
                              k, int(std::min(name.size(), size_t(64))), name.data());
            if (!materialTexture(content, name, k, names.back(), err))
                return false;
        } else {
            return refuse(err, block.header, "material %d: expected a Material block or a reference to one, found %s",
                          k, found(block.header).c_str());
        }
        skipBlock(at);
    }
}

// "u; v;" of each vertex, one for each, as the mesh's vertex count says.
static bool readTextureCoords(stelle at, mdata* md, std::vector<muv>& uvs, ReadError* err)
{
    int32_t count = 0;
    if (!readCount(at, count, "texture coordinate count", 4, err))
        return false;
    if (count != md->numverts)
        return refuse(err, at, "the texture coordinate count is %d; the mesh has %d vertices", count, md->numverts);
    uvs.resize(size_t(count));
    const ListName list{"the texture coordinate list", -1, "texture coordinate", "texture coordinates"};
    for (int32_t i = 0; i < count; ++i) {
        float* uv[2] = {&uvs[size_t(i)].u, &uvs[size_t(i)].v};
        for (int k = 0; k < 2; ++k) {
            const char* which = k ? "v" : "u";
            skipSpace(at);
            stelle number = at;
            if (!readFloat(at, *uv[k]))
                return refuse(err, at, "texture coordinate %d: expected %s, found %s", i, which, found(at).c_str());
            if (!std::isfinite(*uv[k]))
                return refuse(err, number, "texture coordinate %d: %s is beyond the range of a float", i, which);
            if (!expect(at, ';'))
                return refuse(err, at, "texture coordinate %d: expected ';' after %s, found %s", i, which,
                              found(at).c_str());
        }
        if (!listSeparator(at, i, count, list, err))
            return false;
    }
    return true;
}

// Lists each face's texture once, in order of first use, and gives each face
// its texture's place in that list. A face without a texture has the empty
// name, listed like any other.
static bool listTextures(const stelle& header, const std::vector<std::string>& names,
                         const std::vector<int32_t>& indices, mdata* md, ReadError* err)
{
    // Each material's place in the list, once a face uses it; the last entry is "no texture".
    std::vector<int32_t> place(names.size() + 1, -1);
    md->face_textures.resize(size_t(md->numfaces));
    for (int32_t i = 0; i < md->numfaces; ++i) {
        int32_t index = indices.empty() ? -1 : indices[indices.size() == 1 ? 0 : size_t(i)];
        size_t material = index >= 0 && size_t(index) < names.size() ? size_t(index) : names.size();
        if (place[material] < 0) {
            const std::string& name = material < names.size() ? names[material] : std::string();
            auto known = std::find(md->textures.begin(), md->textures.end(), name);
            place[material] = int32_t(known - md->textures.begin());
            if (known == md->textures.end()) {
                if (md->textures.size() == size_t(EDITOR_MAX_TEXTURES))
                    return refuse(err, header, "the material list gives the room more than %d textures, "
                                               "the most the level editor reads", EDITOR_MAX_TEXTURES);
                md->textures.push_back(name);
            }
        }
        md->face_textures[size_t(i)] = int16_t(place[material]);
    }
    return true;
}

bool readTextures(stelle at, const stelle& text, const char* mesh, mdata* md, ReadError* err)
{
    md->textured = true;
    std::vector<muv> uvs;
    std::vector<std::string> names;
    std::vector<int32_t> indices;
    bool coords = false, materials = false;
    stelle header = at;
    Block block;
    while (nextBlock(at, block)) {
        if (block.type == "MeshTextureCoords" && !coords) {
            coords = true;
            if (!readTextureCoords(at, md, uvs, err))
                return false;
        } else if (block.type == "MeshMaterialList" && !materials) {
            materials = true;
            header = block.header;
            if (!readMaterialList(at, text, mesh, md, names, indices, err))
                return false;
            continue; // read to its end
        }
        skipBlock(at);
    }
    if (!listTextures(header, names, indices, md, err))
        return false;
    if (coords)
        md->uvs = std::move(uvs);
    // The empty name stands for faces without a texture; it is no texture.
    auto none = std::find(md->textures.begin(), md->textures.end(), std::string());
    int32_t bare = none == md->textures.end()
                       ? 0
                       : int32_t(std::count(md->face_textures.begin(), md->face_textures.end(),
                                            int16_t(none - md->textures.begin())));
    if (bare)
        std::printf("Found %d textures; %d faces have none\n", int32_t(md->textures.size()) - 1, bare);
    else
        std::printf("Found %d textures\n", int32_t(md->textures.size()));
    return true;
}

} // namespace xmesh
