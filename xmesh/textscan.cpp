// The one pass over the loaded file, and the input check that reads what it found.
#include "xmesh/xmesh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
            scan.text = file.substr(0, size_t(stop - begin));
            return scan;
        }
    }
    scan.text = file;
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
