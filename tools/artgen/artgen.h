#pragma once
// velmora-artgen: writes the demo interface art, fonts and car into an asset root and a
// packaged resources dir, and checks such a pair of folders. Single-threaded, deterministic:
// the same inputs always give byte-identical files.
#include <string>
#include <vector>

namespace vel::art {

struct ArtOptions {
    std::string assets;      // asset root (hud/, custom/ ...)
    std::string res;         // packaged resources dir (ui/, vehicles/ ...)
    std::string config_dir;  // folder holding economy.json and launcher.json; empty = res/config
    std::string font_dir = "/usr/share/fonts";  // holds truetype/ and opentype/
    bool quick = false;                         // small launcher backgrounds (tests)
};

struct ArtResult {
    std::string error;                 // empty on success
    std::vector<std::string> written;  // full paths of the written files, in order
};

ArtResult generate_art(const ArtOptions& opt);

// Every problem found: configuration files that lack what the game reads, and named files that
// are missing or do not decode. Empty means the folders are complete.
std::vector<std::string> check_art(const std::string& assets, const std::string& res,
                                   const std::string& config_dir = {});

// A grid of thumbnails of the given image files (PNG, JPEG, WebP) plus views of the car, for
// looking at the art; false when it cannot be written.
bool write_contact_sheet(const std::vector<std::string>& files, const std::string& res,
                         const std::string& out_png);

}  // namespace vel::art
