#pragma once
// The asset root: the one directory every downloaded game file is read from, chosen once per
// process. Candidates, in order of preference:
//   1. INTERNAL: "assets/" in the per-user data directory (where the downloader installs packs)
//   2. EXTERNAL: on Android the app's external files directory
//      "/storage/emulated/0/Android/data/<PACKAGE>/files/assets/"; elsewhere absent, unless a
//      directory is given with set_external_dir() or the VELMORA_EXTERNAL_DIR variable
//   3. "assets/" in the packaged resources (VELMORA_ASSET_ROOT replaces it on development
//      machines); taken when no candidate above holds the probe file, and never probed itself
// A candidate is taken only when its probe file "world/world.json" exists. Once chosen the root
// is used for every asset, even one missing there and present elsewhere. Every root ends in "/".
//
// Main thread resolves (and reset()s); worker tasks may call root() and p() once the root is
// resolved, which the game does before starting any of them.
#include <string>
#include <string_view>

#include "game/world/asset_layout.h"

namespace vel {

class AssetPath {
  public:
    static constexpr const char* PACKAGE = "com.velmora.game";
    static constexpr const char* PROBE = layout::WORLD;

    // The asset root, resolved on first use.
    static std::string root();
    // root() followed by a relative path ("models/a.ktm").
    static std::string p(std::string_view rel);
    // Whether the probe file exists under root(): the one test of installed map data.
    static bool available();
    // Forgets the root, so the next call probes again.
    static void reset();

    static std::string internal_root();
    // Empty when there is no external candidate on this platform.
    static std::string external_root();
    static std::string packaged_root();

    // Desktop builds: an external candidate directory (tests); empty removes it.
    static void set_external_dir(std::string dir);
};

}  // namespace vel
