#include "xmesh/linescan.h"

#include <cstdint>

namespace xmesh {

// The eight characters at `p` as one number, the first in the lowest byte,
// whatever the machine's byte order.
static inline uint64_t eightChars(const char* p)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    // Compilers make one load of this where the machine's order is the same.
    return uint64_t(b[0]) | uint64_t(b[1]) << 8 | uint64_t(b[2]) << 16 | uint64_t(b[3]) << 24 | uint64_t(b[4]) << 32 |
           uint64_t(b[5]) << 40 | uint64_t(b[6]) << 48 | uint64_t(b[7]) << 56;
}

// The number of trailing zero bits of a nonzero `x`.
static inline int trailingZeros(uint64_t x)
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
static inline int shortNumber(const char* p, int32_t& value)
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

int32_t commonIndices(stelle& at, std::vector<int32_t>& indices, int32_t i)
{
    const int32_t count = int32_t(indices.size());
    for (; i < count; ++i) {
        skipSpace(at);
        if (at.end - at.p < 8)
            break;
        int digits = shortNumber(at.p, indices[size_t(i)]);
        if (digits == 0 || digits > 5 || at.p[digits] != (i + 1 < count ? ',' : ';'))
            break;
        at.p += digits + 1;
    }
    return i;
}

} // namespace xmesh
