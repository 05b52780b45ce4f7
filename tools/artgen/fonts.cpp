// Fonts come from Debian's font packages, copied byte for byte under the names the game loads.
#include "engine/os/files.h"
#include "tools/artgen/art_sets.h"

namespace vel::art {

void copy_fonts(Output& out, const std::string& font_dir) {
    std::string dir = font_dir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    for (const FontCopy& f : font_copies()) {
        const std::string src = dir + std::string(f.source);
        const std::optional<std::string> bytes = os::read_file(src, 64u << 20);
        if (!bytes || bytes->size() < 12) {
            out.fail("font " + src + " is missing (install the Debian font packages)");
            continue;
        }
        out.write(f.root, f.rel, *bytes);
    }
}

}  // namespace vel::art
