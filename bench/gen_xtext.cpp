// Writes a DirectX .x text as Blender 2.42a's exporter lays it out: a mesh of
// VERTS vertices and FACES four-corner faces, its material list and its normals;
// with --textures, two textured materials the faces take turns at, and a
// texture coordinate for each vertex.
//   gen_xtext [--textures] VERTS FACES > room.x
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// A fixed seed, so the same VERTS and FACES give the same file on every run.
static uint32_t state = 12345;

static uint32_t next()
{
    // A linear congruential step; uint32_t arithmetic wraps modulo 2^32, and the low 8 bits are
    // dropped because they repeat soonest.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

static double coordinate()
{
    // next() % 2000001 gives 0 to 2000000; subtracting 1000000 and dividing by 1000 gives
    // -1000.000 to 1000.000 in steps of 0.001, so 1500000 becomes 500.000.
    return (double(next() % 2000001) - 1000000.0) / 1000.0;
}

int main(int argc, char** argv)
{
    // --textures counts only as the first of exactly three arguments; shifting argv lets the count
    // check below treat both forms alike.
    bool textures = argc == 4 && std::strcmp(argv[1], "--textures") == 0;
    if (textures) {
        --argc;
        ++argv;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_xtext [--textures] VERTS FACES\n");
        return 1;
    }
    long verts = std::atol(argv[1]), faces = std::atol(argv[2]);
    // atol turns a non-number into 0, which the vertex check refuses; zero faces is allowed.
    if (verts < 4 || faces < 0) {
        std::fprintf(stderr, "gen_xtext: need at least 4 vertices\n");
        return 1;
    }
    FILE* out = stdout;
    std::fprintf(out, "xof 0302txt 0032\n\ntemplate MeshNormals {\n <F6F23F43-7686-11cf-8F52-0040333594A3>\n"
                      " DWORD nNormals;\n array Vector normals[nNormals];\n}\n\nFrame Room {\n\n"
                      "  FrameTransformMatrix {\n    1.000000, 0.000000, 0.000000, 0.000000,\n"
                      "    0.000000, 1.000000, 0.000000, 0.000000,\n    0.000000, 0.000000, 1.000000, 0.000000,\n"
                      "    0.000000, 0.000000, 0.000000, 1.000000;;\n  }\n");

    std::fprintf(out, "Mesh {\n%ld;\n", verts);
    for (long i = 0; i < verts; ++i)
        std::fprintf(out, "%f; %f; %f;%s\n", coordinate(), coordinate(), coordinate(), i + 1 < verts ? "," : ";");

    // Each face's indices are kept for the normals block, which repeats them.
    uint32_t* corners = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * 4 * size_t(faces ? faces : 1)));
    // The buffer is sized for at least one face, so zero faces still asks malloc for a nonzero
    // size and a null result can only mean failure.
    if (!corners)
        return 1;
    std::fprintf(out, "\n%ld;\n", faces);
    for (long i = 0; i < faces; ++i) {
        uint32_t* c = corners + 4 * i;
        for (int k = 0; k < 4; ++k)
            c[k] = next() % uint32_t(verts);
        std::fprintf(out, "4; %u, %u, %u, %u;%s\n", c[0], c[1], c[2], c[3], i + 1 < faces ? "," : ";");
    }

    std::fprintf(out, "\nMeshMaterialList {\n%d;\n%ld;\n", textures ? 2 : 1, faces);
    for (long i = 0; i < faces; ++i)
        std::fprintf(out, "%ld%s\n", textures ? i % 2 : 0, i + 1 < faces ? "," : ";;");
    for (const char* texture : {"CED Grid1.tga", "Matcen Lightning.tga"}) {
        std::fprintf(out, "Material Material {\n0.800000; 0.800000; 0.800000;1.0;;\n0.500000;\n"
                          "1.000000; 1.000000; 1.000000;;\n0.0; 0.0; 0.0;;\n");
        if (textures)
            std::fprintf(out, "TextureFilename {\"textures\\\\%s\";}\n", texture);
        std::fprintf(out, "}\n");
        // Without textures only the first material is written, matching the count of 1 given
        // above.
        if (!textures)
            break;
    }
    std::fprintf(out, "}\n");

    std::fprintf(out, "MeshNormals {\n%ld;\n", verts);
    for (long i = 0; i < verts; ++i)
        std::fprintf(out, "0.577349; 0.577349; -0.577349;%s\n", i + 1 < verts ? "," : ";");
    std::fprintf(out, "%ld;\n", faces);
    // The normals' face list repeats the mesh's own indices from corners.
    for (long i = 0; i < faces; ++i) {
        uint32_t* c = corners + 4 * i;
        std::fprintf(out, "4; %u, %u, %u, %u;%s\n", c[0], c[1], c[2], c[3], i + 1 < faces ? "," : ";");
    }
    std::fprintf(out, "}\n");
    if (textures) {
        std::fprintf(out, "MeshTextureCoords {\n%ld;\n", verts);
        for (long i = 0; i < verts; ++i)
            std::fprintf(out, "%f;%f;%s\n", double(next() % 4001) / 1000.0, -double(next() % 4001) / 1000.0,
                         i + 1 < verts ? "," : ";");
        std::fprintf(out, "}\n");
    }
    std::fprintf(out, "}\n}\n");
    std::free(corners);
    // Only the final flush decides the exit status.
    return std::fflush(out) == 0 ? 0 : 1;
}
