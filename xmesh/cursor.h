// The reader's cursor over the text in memory, the numbers it reads there and
// the refusals it gives: what both of the reader's grammars are written in.
#pragma once

#include "xmesh/xmesh.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace xmesh {

// A position in the text that knows where the text ends.
struct stelle {
    const char* begin;
    const char* p;
    const char* end;
    bool scans = true; // common spellings read by scans of their own: ReadOptions::test_without_scans
};

// Line ends. A file from Windows reaches the reader with its CR LF line ends,
// and must read exactly as the same file with LF line ends. To every reading
// the CR of a pair is one more blank (isSpace), which white space already
// steps over. Raw characters still matter in three places, which use the rule
// below: a count held against the length of the rest of the text (tooMany),
// the characters of a texture's file name (textureName), and the line number
// of a refusal, which counts the LFs.
inline bool isCrLf(const char* p, const char* end)
{
    return *p == '\r' && p + 1 < end && p[1] == '\n';
}

// The characters of [p, end) with each CR LF pair as the one LF it stands for.
std::string withLfLineEnds(const char* p, const char* end);

inline bool isDigit(char ch)
{
    return unsigned(ch - '0') < 10;
}

// Blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool isSpace(char ch)
{
    return ch == ' ' || unsigned(ch - '\t') <= unsigned('\r' - '\t');
}

inline void skipSpace(stelle& at)
{
    while (at.p < at.end && isSpace(*at.p))
        ++at.p;
}

// Steps over white space and then `sep`; false when something else comes first.
inline bool expect(stelle& at, char sep)
{
    skipSpace(at);
    if (at.p < at.end && *at.p == sep) {
        ++at.p;
        return true;
    }
    return false;
}

// The next character after white space, or 0 at the end of the text.
inline char peek(stelle& at)
{
    skipSpace(at);
    return at.p < at.end ? *at.p : 0;
}

// Moves to the next occurrence of `landmark`; false, without moving, when there is none.
bool find(stelle& at, std::string_view landmark);

void advance(stelle& at, size_t k);

// Moves to the next decimal digit, stepping over anything else, signs included.
void digitSkip(stelle& at);

enum class Num { ok, none, too_large };

// A decimal integer after white space: an optional sign, then digits. A number
// beyond 32-bit range is too_large, and the cursor stays on it, so that
// messages can show it.
Num readInt(stelle& at, int32_t& value);

// A decimal number after white space: optional sign, digits with an optional
// point ("5." and ".5" are numbers), optional exponent. Read in double
// precision, then rounded to float.
bool readFloat(stelle& at, float& value);

// What stands at the cursor, for messages.
std::string found(stelle at);

// Refuses the text: says what was expected at the cursor, and on which line.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
bool refuse(ReadError* err, const stelle& at, const char* format, ...);

// True when the rest of the text is too short for `count` elements of at
// least `min_bytes` characters each.
bool tooMany(const stelle& at, int64_t count, int64_t min_bytes);

// A count followed by ';'. A text of n bytes holds at most n / `min_bytes`
// elements, so a larger count is refused before anything is allocated.
bool readCount(stelle& at, int32_t& count, const char* name, int min_bytes, ReadError* err);

// A list as messages name it: "the vertex list", or "the index list of face 3".
struct ListName {
    const char* list;
    int32_t face; // the face whose list it is, or -1
    const char* element;
    const char* elements;
};

// Says why the separator after element i of a list of `count` elements is wrong.
bool badSeparator(stelle& at, int32_t i, int32_t count, const ListName& name, ReadError* err);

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

// An empty list may still carry its closing ';', as in "0;;".
inline void emptyList(stelle& at)
{
    if (peek(at) == ';')
        ++at.p;
}

} // namespace xmesh
