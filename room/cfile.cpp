#include "room/cfile.h"

#include <algorithm>
#include <initializer_list>

static void catchUp(CFILE* file)
{
    file->used = std::max(file->used, file->pos);
}

// Hands the window's written bytes to the file at `start`, then places an
// empty window at `target`.
static void moveWindow(CFILE* file, int64_t target)
{
    catchUp(file);
    if (file->used) {
        if (file->out) {
            if (!WriteAt(file->out, file->start, file->window.data(), file->used))
                file->failed = true;
        } else {
            size_t end = size_t(file->start) + file->used;
            if (file->bytes.size() < end)
                file->bytes.resize(end); // a gap before `start` reads as zeros, as in a file
            std::copy(file->window.begin(), file->window.begin() + long(file->used), file->bytes.begin() + long(file->start));
        }
    }
    file->start = target;
    file->pos = 0;
    file->used = 0;
}

void cf_makeRoom(CFILE* file, size_t count)
{
    // The window grows to its full size only for rooms that need it.
    if (file->window.size() < CF_BUFFER_SIZE)
        file->window.resize(std::min(CF_BUFFER_SIZE, std::max({file->window.size() * 2, file->pos + count, size_t(4096)})));
    if (file->pos + count > file->window.size())
        moveWindow(file, file->start + int64_t(file->pos));
    if (count > file->window.size())
        file->window.resize(count);
}

void cfseek(CFILE* file, int32_t savepos)
{
    catchUp(file);
    int64_t target = savepos;
    if (target < 0) {
        file->failed = true; // a file refuses such a seek and stays where it is
        return;
    }
    if (target >= file->start && target <= file->start + int64_t(file->used))
        file->pos = size_t(target - file->start);
    else
        moveWindow(file, target);
}

bool cfclose(CFILE* file)
{
    moveWindow(file, file->start);
    if (!file->out)
        return !file->failed;
    bool ok = !file->failed;
    ok = CloseFile(file->out) && ok;
    return ok;
}
