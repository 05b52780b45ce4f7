// velmora-pack: builds the asset packs and manifest.json of an asset tree for a content server.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "tools/pack/pack_builder.h"

int main(int argc, char** argv) {
    vel::pack::PackOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--src" && i + 1 < argc) {
            o.src = argv[++i];
        } else if (a == "--out" && i + 1 < argc) {
            o.out = argv[++i];
        } else if (a == "--max-mb" && i + 1 < argc) {
            long mb = std::atol(argv[++i]);
            if (mb <= 0) mb = 1;
            o.max_pack_bytes = uint64_t(mb) << 20;
        } else {
            o.src.clear();
            break;
        }
    }
    if (o.src.empty() || o.out.empty()) {
        std::fprintf(stderr, "usage: velmora-pack --src ASSET_DIR --out DIR [--max-mb N]\n");
        return 2;
    }
    std::string error;
    auto packs = vel::pack::build_packs(o, &error);
    if (!error.empty()) {
        vel::warnf("velmora-pack: {}", error);
        return 1;
    }
    for (const auto& p : packs)
        vel::logf("[pack]", "{} {} bytes ({} unpacked) {}", p.file, p.size, p.unpacked, p.sha256);
    vel::logf("[pack]", "{} packs and manifest.json written to {}", packs.size(), o.out);
    return 0;
}
