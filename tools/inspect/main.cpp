// velmora-inspect: prints asset files as JSON (one object per file, in an array when several
// are given). Exit status 0 when every file is well-formed, 1 when any is malformed, 2 on usage.
#include <cstdio>
#include <cstring>

#include "tools/inspect/inspect.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(argc < 2 ? stderr : stdout,
                     "usage: velmora-inspect FILE...\n"
                     "Prints model (.ktm), LOD (.lod), collision (.ktc), pack (.vmp) and glTF\n"
                     "(.glb) files as JSON and says what is malformed in them.\n");
        return argc < 2 ? 2 : 0;
    }
    bool ok = true;
    vel::Json all = vel::Json::array();
    for (int i = 1; i < argc; ++i) {
        vel::inspect::Report r = vel::inspect::inspect_file(argv[i]);
        ok = ok && r.ok;
        all.push_back(std::move(r.json));
    }
    std::string text = vel::json_dump(argc == 2 ? all[0] : all, 2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return ok ? 0 : 1;
}
