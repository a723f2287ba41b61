#include "xmesh/xmesh.h"

#include "driver/limits.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A position in the text that knows where the text ends.
struct stelle {
    const char* begin;
    const char* p;
    const char* end;
    // Common spellings read by scans of their own; off only to hold them
    // against the general reading, which reads every text alike.
    bool fast = true;
};

bool isDigit(char ch)
{
    return unsigned(ch - '0') < 10;
}

// Blank, tab, line feed, vertical tab, form feed and carriage return.
bool isSpace(char ch)
{
    return ch == ' ' || unsigned(ch - '\t') <= unsigned('\r' - '\t');
}

// Moves to the next occurrence of `landmark`; false, without moving, when there is none.
bool find(stelle& at, std::string_view landmark)
{
    std::string_view rest(at.p, size_t(at.end - at.p));
    // A landmark that starts with a line feed is looked for by the rest of it:
    // a search led by the line feed would stop at every line of the text.
    size_t skip = landmark.size() > 1 && landmark[0] == '\n' ? 1 : 0;
    for (size_t from = skip;; ++from) {
        size_t offset = rest.find(landmark.substr(skip), from);
        if (offset == std::string_view::npos)
            return false;
        if (rest[offset - skip] == landmark[0]) {
            at.p += offset - skip;
            return true;
        }
        from = offset;
    }
}

void advance(stelle& at, size_t k)
{
    at.p += std::min(k, size_t(at.end - at.p));
}

// Moves to the next decimal digit, stepping over anything else, signs included.
void digitSkip(stelle& at)
{
    while (at.p < at.end && !isDigit(*at.p))
        ++at.p;
}

void skipSpace(stelle& at)
{
    while (at.p < at.end && isSpace(*at.p))
        ++at.p;
}

// Steps over white space and then `sep`; false when something else comes first.
bool expect(stelle& at, char sep)
{
    skipSpace(at);
    if (at.p < at.end && *at.p == sep) {
        ++at.p;
        return true;
    }
    return false;
}

// The next character after white space, or 0 at the end of the text.
char peek(stelle& at)
{
    skipSpace(at);
    return at.p < at.end ? *at.p : 0;
}

enum class Num { ok, none, too_large };

// A decimal integer after white space: an optional sign, then digits.
Num readInt(stelle& at, int32_t& value)
{
    skipSpace(at);
    const char* s = at.p;
    bool negative = false;
    if (s + 1 < at.end && (*s == '-' || *s == '+') && isDigit(s[1])) {
        negative = *s == '-';
        ++s;
    }
    const char* digits = s;
    while (s < at.end && *s == '0')
        ++s;
    // Past its leading zeros, eleven digits hold any 32-bit value with room to
    // spare, and cannot wrap a 64-bit one.
    const char* significant = s;
    uint64_t magnitude = 0;
    for (; s < at.end && isDigit(*s) && s - significant < 11; ++s)
        magnitude = magnitude * 10 + unsigned(*s - '0');
    if (s == digits)
        return Num::none;
    if ((s < at.end && isDigit(*s)) || magnitude > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX)))
        return Num::too_large; // the cursor stays, so that messages can show the number
    value = int32_t(negative ? -int64_t(magnitude) : int64_t(magnitude));
    at.p = s;
    return Num::ok;
}

// from_chars gives no value for a number beyond double range. Its decimal
// exponent tells an overflow, which is an infinity, from an underflow, which is zero.
double beyondRange(const char* s, const char* e)
{
    long long scale = 0; // decimal exponent of the first nonzero digit, give or take one
    bool point = false, nonzero = false;
    for (; s < e && *s != 'e' && *s != 'E'; ++s) {
        if (*s == '.')
            point = true;
        else if (*s != '0' || nonzero) {
            nonzero = true;
            if (!point)
                ++scale;
        } else if (point)
            --scale;
    }
    if (s < e) {
        ++s;
        bool negative = s < e && *s == '-';
        if (s < e && (*s == '-' || *s == '+'))
            ++s;
        long long exponent = 0;
        for (; s < e && isDigit(*s); ++s)
            exponent = std::min(exponent * 10 + (*s - '0'), 1000000000LL);
        scale += negative ? -exponent : exponent;
    }
    return scale > 0 ? HUGE_VAL : 0.0;
}

// Rounds to the nearest float; beyond the largest float the value becomes an infinity.
float toFloat(double d)
{
    // Halfway between FLT_MAX and 2^128: from here on, rounding gives infinity.
    const double overflow = 0x1.ffffffp127;
    if (std::fabs(d) >= overflow)
        return d < 0 ? -INFINITY : INFINITY;
    if (std::fabs(d) > FLT_MAX)
        return d < 0 ? -FLT_MAX : FLT_MAX;
    return float(d);
}

// A number as most writers print one, "123.456000": at most fifteen digits,
// with or without a point, and no exponent. Its digits make an integer below
// 2^53 and the point a power of ten that a double holds exactly, so one
// division gives the double nearest the number, as the general conversion
// does. Returns where the number ends, or nullptr for any other number.
const char* shortDecimal(const char* s, const char* end, double& value)
{
    static const double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t digits = 0;
    int count = 0, fraction = -1; // digits after the point; -1 before it
    for (; s < end; ++s) {
        if (isDigit(*s)) {
            digits = digits * 10 + unsigned(*s - '0');
            ++count;
            fraction += fraction >= 0;
        } else if (*s == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (count > 15 || (s < end && (*s == 'e' || *s == 'E')))
        return nullptr;
    value = double(digits) / powers[fraction > 0 ? fraction : 0];
    return s;
}

// A decimal number after white space: optional sign, digits with an optional
// point ("5." and ".5" are numbers), optional exponent. Read in double
// precision, then rounded to float.
bool readFloat(stelle& at, float& value)
{
    skipSpace(at);
    const char* s = at.p;
    bool negative = false;
    if (s < at.end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }
    // Only decimal numbers: from_chars alone would also take "inf" and "nan".
    if (s == at.end || !(isDigit(*s) || (*s == '.' && s + 1 < at.end && isDigit(s[1]))))
        return false;

    double d = 0;
    const char* last = at.fast ? shortDecimal(s, at.end, d) : nullptr;
    if (!last) {
        std::from_chars_result r = std::from_chars(s, at.end, d, std::chars_format::general);
        if (r.ec == std::errc::invalid_argument)
            return false;
        if (r.ec == std::errc::result_out_of_range)
            d = beyondRange(s, r.ptr);
        last = r.ptr;
    }
    at.p = last;
    value = toFloat(negative ? -d : d);
    return true;
}

// What stands at the cursor, for messages.
std::string found(stelle at)
{
    skipSpace(at);
    if (at.p == at.end)
        return "the end of the file";
    std::string word;
    for (const char* q = at.p; q < at.end && word.size() < 12 && !isSpace(*q); ++q) {
        unsigned char ch = (unsigned char)*q;
        if (ch < 0x20 || ch >= 0x7f) {
            if (word.empty()) {
                char byte[32];
                std::snprintf(byte, sizeof(byte), "a byte of value %d", ch);
                return byte;
            }
            break;
        }
        word += char(ch);
    }
    return "\"" + word + "\"";
}

// Refuses the text: says what was expected at the cursor, and on which line.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
bool refuse(ReadError* err, const stelle& at, const char* format, ...)
{
    char what[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof(what), format, args);
    va_end(args);

    err->line = 1 + int(std::count(at.begin, at.p, '\n'));
    err->what = what;
    return false;
}

// The length of the rest of the text, a CR LF pair counted as the one line
// end it stands for: so that a file with CR LF line ends reads exactly as the
// same file with LF line ends.
size_t restLength(const stelle& at)
{
    size_t n = size_t(at.end - at.p);
    for (const char* q = at.p; (q = static_cast<const char*>(std::memchr(q, '\r', size_t(at.end - q)))); ++q)
        if (q + 1 < at.end && q[1] == '\n')
            --n;
    return n;
}

// True when the rest of the text is too short for `count` elements of at least
// `min_bytes` characters each. The text itself is counted only where its CR LF
// pairs could matter: they make at most half of it.
bool tooMany(const stelle& at, int64_t count, int64_t min_bytes)
{
    int64_t raw = at.end - at.p;
    if (count <= raw / 2 / min_bytes)
        return false;
    if (count > raw / min_bytes)
        return true;
    return count > int64_t(restLength(at)) / min_bytes;
}

// A vertex or face count followed by ';'. A text of n bytes holds at most
// n / `min_bytes` elements, so a larger count is refused before anything is allocated.
bool readCount(stelle& at, int32_t& count, const char* name, int min_bytes, ReadError* err)
{
    Num r = readInt(at, count);
    if (r == Num::none)
        return refuse(err, at, "expected the %s, found %s", name, found(at).c_str());
    if (r == Num::too_large || tooMany(at, count, min_bytes))
        return refuse(err, at, "the %s is larger than the rest of the file could hold", name);
    if (count < 0)
        return refuse(err, at, "the %s is negative", name);
    if (!expect(at, ';'))
        return refuse(err, at, "expected ';' after the %s, found %s", name, found(at).c_str());
    return true;
}

// A list as messages name it: "the vertex list", or "the index list of face 3".
struct ListName {
    const char* list;
    int32_t face; // the face whose list it is, or -1
    const char* element;
    const char* elements;
};

std::string describe(const ListName& name)
{
    std::string text = name.list;
    if (name.face >= 0)
        text += " of face " + std::to_string(name.face);
    return text;
}

// Says why the separator after element i of a list of `count` elements is wrong.
bool badSeparator(stelle& at, int32_t i, int32_t count, const ListName& name, ReadError* err)
{
    bool last = i + 1 == count;
    char sep = peek(at);
    if (sep == ';')
        return refuse(err, at, "%s ends after %d of %d %s", describe(name).c_str(), i + 1, count, name.elements);
    if (sep == ',')
        return refuse(err, at, "%s goes on past its count of %d %s", describe(name).c_str(), count, name.elements);
    return refuse(err, at, "expected '%c' in %s after %s %d, found %s", last ? ';' : ',', describe(name).c_str(),
                  name.element, i, found(at).c_str());
}

// Steps over what follows element i of a list of `count` elements: ',' before
// the next element, ';' after the last. A list that ends early or runs on is refused.
inline bool listSeparator(stelle& at, int32_t i, int32_t count, const ListName& name, ReadError* err)
{
    if (peek(at) == (i + 1 == count ? ';' : ',')) {
        ++at.p;
        return true;
    }
    return badSeparator(at, i, count, name, err);
}

// Reads "x; y; z;". Returns what was expected and not found, or nullptr.
const char* readVector(stelle& at, mvertex& v)
{
    float* xyz[3] = {&v.x, &v.y, &v.z};
    static const char* const number[3] = {"the x coordinate", "the y coordinate", "the z coordinate"};
    static const char* const semicolon[3] = {"';' after the x coordinate", "';' after the y coordinate",
                                             "';' after the z coordinate"};
    for (int k = 0; k < 3; ++k) {
        if (!readFloat(at, *xyz[k]))
            return number[k];
        if (!expect(at, ';'))
            return semicolon[k];
    }
    return nullptr;
}

// An empty list may still carry its closing ';', as in "0;;".
void emptyList(stelle& at)
{
    if (peek(at) == ';')
        ++at.p;
}

bool detectNumVerts(stelle& at, int32_t& numverts, ReadError* err)
{
    // The first digit after the marker starts the count, whatever stands before it.
    digitSkip(at);
    if (at.p == at.end)
        return refuse(err, at, "expected the vertex count after \"Mesh {\", found the end of the file");
    if (at.p[-1] == '-')
        return refuse(err, at, "the vertex count is negative");
    if (!readCount(at, numverts, "vertex count", 6, err))
        return false;
    std::printf("Found %d vertices\n", numverts);
    return true;
}

bool readVertices(stelle& at, mdata* md, ReadError* err)
{
    md->verts.resize(size_t(md->numverts));
    if (md->numverts == 0)
        emptyList(at);
    for (int32_t i = 0; i < md->numverts; ++i) {
        if (const char* missing = readVector(at, md->verts[i]))
            return refuse(err, at, "vertex %d: expected %s, found %s", i, missing, found(at).c_str());
        if (!listSeparator(at, i, md->numverts, ListName{"the vertex list", -1, "vertex", "vertices"}, err))
            return false;
    }
    return true;
}

bool detectnumfaces(stelle& at, int32_t& numfaces, ReadError* err)
{
    if (!readCount(at, numfaces, "face count", 4, err))
        return false;
    std::printf("Found %d faces\n", numfaces);
    return true;
}

// The eight characters at `p` as one number, the first in the lowest byte,
// whatever the machine's byte order.
inline uint64_t eightChars(const char* p)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    // Compilers make one load of this where the machine's order is the same.
    return uint64_t(b[0]) | uint64_t(b[1]) << 8 | uint64_t(b[2]) << 16 | uint64_t(b[3]) << 24 | uint64_t(b[4]) << 32 |
           uint64_t(b[5]) << 40 | uint64_t(b[6]) << 48 | uint64_t(b[7]) << 56;
}

// The number of trailing zero bits of a nonzero `x`.
inline int trailingZeros(uint64_t x)
{
#if defined(__GNUC__)
    return __builtin_ctzll(x);
#else
    int n = 0;
    for (; !(x & 1); x >>= 1)
        ++n;
    return n;
#endif
}

// The one to five decimal digits at `p`, of which eight characters can be
// read: their count (0 where none stand there, 6 where more than five do) and
// value. All eight characters are taken at once, with neither a loop nor a
// branch for each digit.
inline int shortNumber(const char* p, int32_t& value)
{
    // A character is a digit when it minus '0' is below 10; from the first
    // that is not, what the subtraction borrows no longer matters.
    uint64_t d = eightChars(p) - 0x3030303030303030u;
    uint64_t others = (d | (d + 0x7676767676767676u)) & 0x8080808080808080u;
    int count = others ? trailingZeros(others) / 8 : 8;
    if (count == 0 || count > 5)
        return count ? 6 : 0;
    // The digits moved to the top bytes, with zeros before them, then put
    // together two, four and eight at a time.
    d <<= 8 * (8 - count);
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
    d = (d * 10000 + (d >> 32)) & 0x00000000FFFFFFFFu;
    value = int32_t(d);
    return count;
}

// Faces from face i on, for as long as each is written as Blender writes
// it, "4; a, b, c, d;," or "3; a, b, c;,", with ";;" after the last face:
// read at the speed of a scan. Stops, with that face unread, at any other
// spelling or any index the general reading would refuse; that reading then
// takes the face from its start, so both read every text alike. Returns the
// number of the first face it did not read.
int32_t commonFaces(stelle& at, mdata* md, int32_t i, int32_t limit)
{
    std::vector<mface>& faces = md->faces;
    std::vector<int32_t>& face_verts = md->face_verts;
    const char* const end = at.end;
    for (; i < md->numfaces && face_verts.size() < size_t(INT32_MAX - 4); ++i) {
        const char* p = at.p;
        while (p < end && isSpace(*p))
            ++p;
        // The longest is "4; 32767, 32767, 32767, 32767;,": 34 characters.
        // With this many left, every number's eight characters can be read.
        if (end - p < 40 || (p[0] != '3' && p[0] != '4') || p[1] != ';' || p[2] != ' ')
            break;
        const int32_t corners = p[0] - '0';
        p += 3;
        int32_t index[4];
        int32_t t = 0;
        for (; t < corners; ++t) {
            int count = shortNumber(p, index[t]);
            p += count;
            bool last = t + 1 == corners;
            if (count == 0 || count > 5 || index[t] >= limit || p[0] != (last ? ';' : ',') ||
                p[1] != (!last ? ' ' : i + 1 == md->numfaces ? ';' : ','))
                break;
            p += 2;
        }
        if (t < corners)
            break;
        // Field by field: a face put together first would go through memory.
        mface& face = faces.emplace_back();
        face.num_verts = corners;
        face.first = int32_t(face_verts.size());
        for (t = 0; t < corners; ++t)
            face_verts.push_back(index[t]);
        at.p = p;
    }
    return i;
}

bool readFaces(stelle& at, mdata* md, bool weld, ReadError* err)
{
    // Faces are appended, so that no pass clears the array first. Room for
    // four corners a face, but never more than the rest of the text could
    // hold: an index takes at least two characters.
    md->faces.reserve(size_t(md->numfaces));
    md->face_verts.reserve(std::min(size_t(md->numfaces) * 4, size_t(at.end - at.p) / 2));
    // The scan takes only indices that need no message: in range and, without
    // welding, within what the editor reads.
    const int32_t limit = weld ? md->numverts : std::min(md->numverts, MAX_ROOM_INDEX + 1);
    for (int32_t i = 0; i < md->numfaces; ++i) {
        if (at.fast && (i = commonFaces(at, md, i, limit)) == md->numfaces)
            break;
        mface face{0, 0};
        Num r = readInt(at, face.num_verts);
        if (r == Num::none)
            return refuse(err, at, "face %d: expected the corner count, found %s", i, found(at).c_str());
        if (r == Num::too_large || tooMany(at, face.num_verts, 2))
            return refuse(err, at, "face %d: the corner count is larger than the rest of the file could hold", i);
        if (face.num_verts < 1)
            return refuse(err, at, "face %d: the corner count is %d; a face needs at least one corner", i,
                          face.num_verts);
        if (face.num_verts > MAX_ROOM_CORNERS)
            return refuse(err, at, "face %d: the corner count is %d; the level editor reads at most %d corners a face",
                          i, face.num_verts, MAX_ROOM_CORNERS);
        if (!expect(at, ';'))
            return refuse(err, at, "face %d: expected ';' after the corner count, found %s", i, found(at).c_str());
        if (md->face_verts.size() > size_t(INT32_MAX - face.num_verts))
            return refuse(err, at, "face %d: the mesh has more corners than a room file can hold", i);

        face.first = int32_t(md->face_verts.size());
        const ListName indices{"the index list", i, "index", "indices"};
        for (int32_t t = 0; t < face.num_verts; ++t) {
            int32_t index = 0;
            if (readInt(at, index) != Num::ok)
                return refuse(err, at, "face %d: expected vertex index %d of %d, found %s", i, t, face.num_verts,
                              found(at).c_str());
            if (index < 0 || index >= md->numverts)
                return refuse(err, at, "face %d: vertex index %d is out of range; the mesh has %d vertices", i, index,
                              md->numverts);
            // Welding may yet bring the index down to what the editor reads.
            if (index > MAX_ROOM_INDEX && !weld)
                return refuse(err, at, "face %d: vertex index %d is above %d, the largest the level editor can read",
                              i, index, MAX_ROOM_INDEX);
            md->face_verts.push_back(index);
            if (!listSeparator(at, t, face.num_verts, indices, err))
                return false;
        }
        md->faces.push_back(face);
        if (!listSeparator(at, i, md->numfaces, ListName{"the face list", -1, "face", "faces"}, err))
            return false;
    }
    return true;
}

// Normals never reach the room file, so whatever cannot be read is left zero
// instead of stopping the conversion. The search starts after the face list:
// a template declaration of the same name stands ahead of the mesh.
void readNormals(stelle& at, mdata* md)
{
    md->normals.assign(size_t(md->numverts), mvertex{0, 0, 0});
    if (!find(at, "MeshNormals {"))
        return;
    advance(at, std::string_view("MeshNormals {").size());

    int32_t count = 0;
    if (readInt(at, count) != Num::ok || !expect(at, ';'))
        return;
    count = std::min(count, md->numverts);
    for (int32_t i = 0; i < count; ++i) {
        mvertex normal;
        if (readVector(at, normal))
            return;
        md->normals[i] = normal;
        char sep = peek(at);
        if (sep != ',' && sep != ';')
            return;
        ++at.p;
    }
}

// The texture blocks of the mesh: its texture coordinates and its material
// list, read as any writer of .x text may state them. Unlike the vertex and
// face lists these are read as blocks: a block is "Type [Name] {" up to its
// matching "}", and what it holds may run in any order among other blocks.

// What a block holds besides its data: white space, and comments, which run
// from "//" or "#" to the end of their line.
void skipFiller(stelle& at)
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
bool isWordChar(char ch)
{
    unsigned char c = (unsigned char)ch;
    return c > ' ' && c != '{' && c != '}' && c != '"' && c != ';' && c != ',' && c != '#' && c != '/';
}

// The word at the cursor, which moves past it; empty where no word stands there.
std::string_view readWord(stelle& at)
{
    const char* s = at.p;
    while (at.p < at.end && isWordChar(*at.p))
        ++at.p;
    return std::string_view(s, size_t(at.p - s));
}

// Moves past the string whose opening '"' is behind the cursor; false when it has no closing '"'.
bool skipString(stelle& at)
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
const char* nextMark(const char* p, const char* end)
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
void skipBlock(stelle& at)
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
        if (at.fast) {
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
bool nextBlock(stelle& at, Block& block)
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
            block.header = count > 0 ? first : stelle{at.begin, at.p - 1, at.end, at.fast};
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
// so, with blanks and dots in their names. A CR LF in the name is the one line
// end it stands for, as everywhere in the text.
std::string textureName(std::string_view quoted)
{
    std::string name;
    for (size_t k = 0; k < quoted.size(); ++k)
        if (!(quoted[k] == '\r' && k + 1 < quoted.size() && quoted[k + 1] == '\n'))
            name += quoted[k];
    std::string_view file = name;
    size_t slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    static const char* const images[] = {".png", ".tga", ".jpg", ".jpeg", ".bmp", ".dds", ".ogf"};
    for (const char* image : images) {
        size_t n = std::strlen(image);
        if (file.size() >= n && std::equal(file.end() - n, file.end(), image,
                                           [](char a, char b) { return std::tolower((unsigned char)a) == b; })) {
            file.remove_suffix(n);
            break;
        }
    }
    return std::string(file);
}

// The texture of material k, whose content is at the cursor: the name of its
// texture file, or else its own name as the file writes it.
bool materialTexture(stelle at, std::string_view name, int32_t k, std::string& texture, ReadError* err)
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
bool topMaterial(const stelle& text, const char* mesh, std::string_view name, stelle& content)
{
    stelle at{text.begin, text.begin, mesh, text.fast};
    Block block;
    while (nextBlock(at, block)) {
        if (block.type == "Material" && block.name == name) {
            content = stelle{text.begin, at.p, text.end, text.fast};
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
bool readMaterialList(stelle& at, const stelle& text, const char* mesh, mdata* md, std::vector<std::string>& names,
                      std::vector<int32_t>& indices, ReadError* err)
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
        // The common spelling, a short number and its separator straight
        // after it, read at the speed of a scan; anything else as below.
        if (at.fast) {
            skipSpace(at);
            if (at.end - at.p >= 8) {
                int digits = shortNumber(at.p, indices[size_t(i)]);
                if (digits > 0 && digits <= 5 && at.p[digits] == (i + 1 < listed ? ',' : ';')) {
                    at.p += digits + 1;
                    continue;
                }
            }
        }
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
bool readTextureCoords(stelle at, mdata* md, std::vector<muv>& uvs, ReadError* err)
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
bool listTextures(const stelle& header, const std::vector<std::string>& names, const std::vector<int32_t>& indices,
                  mdata* md, ReadError* err)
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

// Reads the texture blocks among the blocks that follow the face list inside
// the mesh block, up to its closing '}'. `text` is the whole text, and `mesh`
// where the mesh block begins: a material may be stated before it.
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

} // namespace

TextScan ScanText(std::string_view file)
{
    TextScan scan;
    const char* const begin = file.data();
    const char* const end = begin + file.size();
    const std::string_view mesh = MESH_MARKER.substr(1), list = "MeshMaterialList";
    // Whether `word` stands at `q`; a match holds no NUL, so it lies in the text.
    auto at = [end](const char* q, std::string_view word) {
        return size_t(end - q) >= word.size() && std::memcmp(q, word.data(), word.size()) == 0;
    };
    // Each landmark is searched for from just past the one before, as a
    // search of the text would: the second marker's line end comes after the
    // list's first letter.
    const size_t kStretch = size_t(1) << 16;
    for (const char* b = begin; b < end; b += std::min(kStretch, size_t(end - b))) {
        const char* e = b + std::min(kStretch, size_t(end - b));
        const void* nul = std::memchr(b, '\0', size_t(e - b));
        const char* stop = nul ? static_cast<const char*>(nul) : e;
        for (const char* q = b; scan.second == std::string_view::npos && q < stop; ++q) {
            q = static_cast<const char*>(std::memchr(q, 'M', size_t(stop - q)));
            if (!q)
                break;
            size_t offset = size_t(q - begin);
            bool marker = q > begin && q[-1] == '\n' && at(q, mesh);
            if (scan.marker == std::string_view::npos) {
                if (marker)
                    scan.marker = offset - 1;
            } else if (scan.list == std::string_view::npos) {
                if (at(q, list))
                    scan.list = offset;
            } else if (marker && offset - 1 > scan.list) {
                scan.second = offset - 1;
            }
        }
        if (nul) {
            scan.length = size_t(stop - begin);
            return scan;
        }
    }
    scan.length = file.size();
    return scan;
}

bool TestInfile(const TextScan& scan)
{
    if (scan.marker == std::string_view::npos || scan.list == std::string_view::npos)
        return false;
    if (scan.second != std::string_view::npos)
        std::printf("File contains more than one Meshes.\nOnly the first object will be converted. \n"
                    "Please edit the .x file for more objects.\n");
    return true;
}

bool TestInfile(std::string_view puf)
{
    return TestInfile(ScanText(puf));
}

int32_t detectmaxnumvertsinface(const mdata* md)
{
    int32_t most = 0;
    for (const mface& face : md->faces)
        most = std::max(most, face.num_verts);
    return most;
}

bool DateiLesen(mdata* md, std::string_view puf, ReadError* err, const ReadOptions& options)
{
    *md = mdata();
    const stelle text{puf.data(), puf.data(), puf.data() + puf.size(), options.fast};
    stelle at = text;
    if (!find(at, MESH_MARKER))
        return refuse(err, at, "expected a mesh: \"Mesh {\" at the start of a line");
    const char* mesh = at.p;
    advance(at, MESH_MARKER.size());

    if (!detectNumVerts(at, md->numverts, err) || !readVertices(at, md, err))
        return false;
    if (!detectnumfaces(at, md->numfaces, err) || !readFaces(at, md, options.weld, err))
        return false;
    md->maxnumvertsinface = detectmaxnumvertsinface(md);
    if (options.textures && !readTextures(at, text, mesh, md, err))
        return false;
    readNormals(at, md);
    return true;
}
