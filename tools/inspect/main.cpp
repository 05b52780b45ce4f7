// velmora-inspect: prints asset files as JSON (one object per file, in an array when several
// are given). Exit status 0 when every file is well-formed, 1 when any is malformed, 2 on usage.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/flags.h"
#include "tools/inspect/inspect.h"

int main(int argc, char** argv) {
    std::vector<std::string> files;
    vel::Flags flags("velmora-inspect",
                     "prints model (.ktm), LOD (.lod), collision (.ktc), pack (.vmp) and glTF "
                     "(.glb) files as JSON and says what is malformed in them");
    flags.positionals(&files, "FILE...", "the files to read");
    if (auto rc = flags.parse(argc, argv)) return *rc;
    if (files.empty()) return flags.fail("no file given");
    bool ok = true;
    vel::Json all = vel::Json::array();
    for (const auto& f : files) {
        vel::inspect::Report r = vel::inspect::inspect_file(f);
        ok = ok && r.ok;
        all.push_back(std::move(r.json));
    }
    std::string text = vel::json_dump(files.size() == 1 ? all[0] : all, 2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return ok ? 0 : 1;
}
