// velmora-pack: builds the asset packs and manifest.json of an asset tree for a content server.
#include <cstdint>
#include <string>

#include "engine/core/flags.h"
#include "engine/core/log.h"
#include "tools/pack/pack_builder.h"

// Options flow one way: the flags fill o, build_packs does the work and its text in error alone
// decides the exit status. An empty pack list is no failure by itself, since an asset tree without
// files gives one too.
int main(int argc, char** argv) {
    vel::pack::PackOptions o;
    uint64_t max_mb = o.max_pack_bytes >> 20;
    vel::Flags flags("velmora-pack", "builds the asset packs and manifest.json of an asset tree");
    flags.text("--src", &o.src, "ASSET_DIR", "the asset tree to pack").required();
    flags.text("--out", &o.out, "DIR", "where the packs and manifest.json go").required();
    flags.integer("--max-mb", &max_mb, "N", "unpacked MiB per pack before it is split (64)",
                  uint64_t(1), uint64_t(1) << 20);
    if (auto rc = flags.parse(argc, argv)) return *rc;
    // The flag counts MiB while the builder counts bytes. The default of 64 becomes 67108864, and
    // the upper bound of 2^20 MiB gives 2^40 bytes, far inside 64 bits.
    o.max_pack_bytes = max_mb << 20;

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
