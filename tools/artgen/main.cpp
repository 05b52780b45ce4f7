// velmora-artgen: generates the demo interface art, fonts and car, or checks generated folders.
//   velmora-artgen --assets ASSET_ROOT --res RES_DIR [--config DIR] [--fonts DIR] [--quick]
//                  [--sheet FILE.png]
//   velmora-artgen --check ASSET_ROOT RES_DIR [CONFIG_DIR]
#include <cstdio>
#include <string>
#include <vector>

#include "tools/artgen/artgen.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: velmora-artgen --assets ASSET_ROOT --res RES_DIR [--config DIR] "
                 "[--fonts DIR] [--quick] [--sheet FILE.png]\n"
                 "       velmora-artgen --check ASSET_ROOT RES_DIR [CONFIG_DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--check") {
        if (args.size() < 3 || args.size() > 4) return usage();
        const std::vector<std::string> problems =
            vel::art::check_art(args[1], args[2], args.size() == 4 ? args[3] : "");
        for (const std::string& p : problems)
            std::printf("[artgen] problem: %s\n", p.c_str());
        std::printf("[artgen] check %s (%zu problems)\n", problems.empty() ? "passed" : "failed",
                    problems.size());
        return problems.empty() ? 0 : 1;
    }
    vel::art::ArtOptions opt;
    std::string sheet;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--assets" && has_value)
            opt.assets = args[++i];
        else if (args[i] == "--res" && has_value)
            opt.res = args[++i];
        else if (args[i] == "--config" && has_value)
            opt.config_dir = args[++i];
        else if (args[i] == "--fonts" && has_value)
            opt.font_dir = args[++i];
        else if (args[i] == "--sheet" && has_value)
            sheet = args[++i];
        else if (args[i] == "--quick")
            opt.quick = true;
        else
            return usage();
    }
    if (opt.assets.empty() || opt.res.empty()) return usage();
    const vel::art::ArtResult r = vel::art::generate_art(opt);
    if (!r.error.empty()) {
        std::fprintf(stderr, "[artgen] error: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("[artgen] wrote %zu files\n", r.written.size());
    if (!sheet.empty()) {
        if (!vel::art::write_contact_sheet(r.written, opt.res, sheet)) {
            std::fprintf(stderr, "[artgen] error: cannot write %s\n", sheet.c_str());
            return 1;
        }
        std::printf("[artgen] contact sheet %s\n", sheet.c_str());
    }
    return 0;
}
