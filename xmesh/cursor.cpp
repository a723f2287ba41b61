#include "xmesh/cursor.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace xmesh {

std::string withLfLineEnds(const char* p, const char* end)
{
    std::string text;
    for (; p < end; ++p)
        if (!isCrLf(p, end))
            text += *p;
    return text;
}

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

void digitSkip(stelle& at)
{
    while (at.p < at.end && !isDigit(*at.p))
        ++at.p;
}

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
        return Num::too_large;
    value = int32_t(negative ? -int64_t(magnitude) : int64_t(magnitude));
    at.p = s;
    return Num::ok;
}

// from_chars gives no value for a number beyond double range. Its decimal
// exponent tells an overflow, which is an infinity, from an underflow, which is zero.
static double beyondRange(const char* s, const char* e)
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
static float toFloat(double d)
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
static const char* shortDecimal(const char* s, const char* end, double& value)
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
    const char* last = at.scans ? shortDecimal(s, at.end, d) : nullptr;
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

bool refuse(ReadError* err, const stelle& at, const char* format, ...)
{
    char what[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof(what), format, args);
    va_end(args);

    // A CR LF pair holds one LF, so lines count alike with either line end.
    err->line = 1 + int(std::count(at.begin, at.p, '\n'));
    err->what = what;
    return false;
}

// The length of the rest of the text, each CR LF pair counted as one character.
static size_t restLength(const stelle& at)
{
    size_t n = size_t(at.end - at.p);
    for (const char* q = at.p; (q = static_cast<const char*>(std::memchr(q, '\r', size_t(at.end - q)))); ++q)
        if (isCrLf(q, at.end))
            --n;
    return n;
}

// The text is counted only where its CR LF pairs could matter: they make at
// most half of it.
bool tooMany(const stelle& at, int64_t count, int64_t min_bytes)
{
    int64_t raw = at.end - at.p;
    if (count <= raw / 2 / min_bytes)
        return false;
    if (count > raw / min_bytes)
        return true;
    return count > int64_t(restLength(at)) / min_bytes;
}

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

static std::string describe(const ListName& name)
{
    std::string text = name.list;
    if (name.face >= 0)
        text += " of face " + std::to_string(name.face);
    return text;
}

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

} // namespace xmesh
