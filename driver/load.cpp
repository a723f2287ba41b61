#include "driver/driver.h"
#include "driver/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

// Reads what is left of `file` into `bytes`: for what cannot be mapped, such
// as a pipe, whose size is known only at its end.
static bool readAll(std::FILE* file, std::vector<char>& bytes)
{
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) // grown only when full: a short read was the end
            bytes.resize(std::max(bytes.size() * 2, used + 65536));
        size_t got = std::fread(bytes.data() + used, 1, bytes.size() - used, file);
        used += got;
        if (got == 0)
            break;
    }
    bytes.resize(used);
    return !std::ferror(file);
}

LoadResult LoadText(const std::string& name, TextBuffer& puf, std::string& why)
{
    fs::path path = FilePath(name);
    std::error_code ec;
    // Some systems open a folder for reading and only fail on the first read;
    // ask first so that every platform says the same.
    if (fs::is_directory(path, ec)) {
        why = "cannot read it: it is a folder, not a file";
        return LoadResult::failed;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> infile(OpenFile(path, "rb"), std::fclose);
    if (!infile)
        return LoadResult::not_found;
    if (MapFile(infile.get(), puf.mapping)) {
        puf.text = std::string_view(puf.mapping.data, puf.mapping.size);
        return LoadResult::ok;
    }
    bool read = readAll(infile.get(), puf.bytes);
    puf.text = std::string_view(puf.bytes.data(), puf.bytes.size());
    if (!read) {
        why = "reading it failed";
        return LoadResult::failed;
    }
    return LoadResult::ok;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::equivalent(FilePath(a), FilePath(b), ec);
}

bool IsDirectXText(const std::string& name)
{
    std::FILE* file = OpenFile(FilePath(name), "rb");
    if (!file)
        return false;
    char head[4];
    bool text = std::fread(head, 1, 4, file) == 4 && std::memcmp(head, "xof ", 4) == 0;
    std::fclose(file);
    return text;
}
