// velmora-chargen --out ASSET_ROOT [--seed N] [--reduced]
// velmora-chargen --check ASSET_ROOT
// Writes the demo characters under an asset root, or checks a written tree.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/chargen/chargen.h"

int main(int argc, char** argv) {
    vel::chargen::Options opt;
    std::string check;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--out" && has_value)
            opt.out = argv[++i];
        else if (a == "--check" && has_value)
            check = argv[++i];
        else if (a == "--seed" && has_value)
            opt.seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--reduced")
            opt.reduced = true;
        else {
            std::fprintf(stderr,
                         "usage: velmora-chargen --out ASSET_ROOT [--seed N] [--reduced]\n"
                         "       velmora-chargen --check ASSET_ROOT\n");
            return 2;
        }
    }
    if (!check.empty()) {
        auto problems = vel::chargen::check_assets(check);
        for (const auto& p : problems)
            std::fprintf(stderr, "chargen check: %s\n", p.c_str());
        if (!problems.empty()) {
            std::fprintf(stderr, "chargen check: %zu problem(s) in %s\n", problems.size(),
                         check.c_str());
            return 1;
        }
        std::printf("[chargen] %s is consistent\n", check.c_str());
        return 0;
    }
    if (opt.out.empty()) {
        std::fprintf(stderr, "velmora-chargen: --out or --check is required\n");
        return 2;
    }
    std::string err = vel::chargen::generate(opt);
    if (!err.empty()) {
        std::fprintf(stderr, "velmora-chargen: %s\n", err.c_str());
        return 1;
    }
    std::printf("[chargen] wrote characters to %s (seed %u)\n", opt.out.c_str(), opt.seed);
    return 0;
}
