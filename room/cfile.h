// Output primitives for the room file: every value little-endian and packed,
// its bytes made with shifts so that the file is the same on any machine.
#pragma once

#include "driver/platform.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

// The room file goes to its file in stretches of at most this many bytes.
const size_t CF_BUFFER_SIZE = size_t(1) << 18;

// A room file being written: into the file `out`, or, without it, into `bytes`.
//
// Writes land in `window`, which stands for the file's bytes from offset
// `start` on. The window holds exactly the bytes written since it was placed
// there, and the file holds all the others. A seek inside that written
// stretch only moves the position; any other seek hands the window to the
// file first and starts an empty one at the target. So nothing but written
// bytes ever reaches the file, and gaps are left to the file itself, where
// they read as zeros.
struct CFILE {
    OutputFile out;
    std::vector<unsigned char> bytes; // without `out`: the file, complete after cfclose

    std::vector<unsigned char> window;
    size_t pos = 0;   // where the next value goes, from `start`
    size_t used = 0;  // the window's written bytes: [0, max(used, pos)); see cf_reserve
    int64_t start = 0;
    bool failed = false; // a write of `out` failed, or a seek before the start
#ifndef NDEBUG
    size_t reserved = 0; // the end of the last reservation: stores past it would land outside the window
#endif
};

// Makes room in the window for `count` more bytes at the write position.
void cf_makeRoom(CFILE* file, size_t count);

// Room for the next `count` bytes at the write position: one check for all of
// them, after which the stores below cost what a store costs. cf_advance then
// moves the position past what was stored. Appends only move the position,
// and `used` catches up on the next seek, flush or close: the position never
// leaves the written stretch except by writing, so everything below it has
// been written.
inline unsigned char* cf_reserve(CFILE* file, size_t count)
{
    if (file->pos + count > file->window.size())
        cf_makeRoom(file, count);
#ifndef NDEBUG
    file->reserved = file->pos + count;
#endif
    return file->window.data() + file->pos;
}

inline void cf_advance(CFILE* file, const unsigned char* end)
{
    file->pos = size_t(end - file->window.data());
    assert(file->pos <= file->reserved);
}

// Each store puts one value at `p`, least significant byte first, and returns
// where the next one goes.
inline unsigned char* cf_StoreByte(unsigned char* p, signed char c)
{
    p[0] = (unsigned char)c;
    return p + 1;
}

// Only the low 16 bits of `s` are stored.
inline unsigned char* cf_StoreShort(unsigned char* p, int32_t s)
{
    p[0] = (unsigned char)s;
    p[1] = (unsigned char)(uint32_t(s) >> 8);
    return p + 2;
}

inline unsigned char* cf_StoreInt(unsigned char* p, int32_t zahl)
{
    uint32_t v = uint32_t(zahl);
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
    return p + 4;
}

inline unsigned char* cf_StoreFloat(unsigned char* p, float z)
{
    int32_t bits;
    std::memcpy(&bits, &z, sizeof(bits));
    return cf_StoreInt(p, bits);
}

// Each primitive writes one value at the write position.
inline void cf_WriteInt(CFILE* file, int32_t zahl)
{
    cf_advance(file, cf_StoreInt(cf_reserve(file, 4), zahl));
}

inline void cf_WriteFloat(CFILE* file, float z)
{
    cf_advance(file, cf_StoreFloat(cf_reserve(file, 4), z));
}

// Only the low 16 bits of `s` are written.
inline void cf_WriteShort(CFILE* f, int32_t s)
{
    cf_advance(f, cf_StoreShort(cf_reserve(f, 2), s));
}

inline void cf_WriteByte(CFILE* f, signed char c)
{
    cf_advance(f, cf_StoreByte(cf_reserve(f, 1), c));
}

inline int32_t cftell(CFILE* file)
{
    return int32_t(file->start + int64_t(file->pos));
}

// Moves to `savepos` bytes from the start of the file. As with a file, a
// position past the end is allowed: writing there leaves zeros in the gap, and
// seeking there alone does not make the file longer.
void cfseek(CFILE* file, int32_t savepos);

// Finishes the file. With `out`: writes what is buffered and closes `out`,
// returning false when any write or the close failed. Without it: `bytes` is
// left holding exactly the room file.
bool cfclose(CFILE* file);
