#pragma once
// Splits an asset tree into VMP1 packs and writes the manifest the launcher's downloader reads.
// Files are grouped by top-level folder (files at the top go to "base"), each group is split
// further when it would pass max_pack_bytes, and the pack holding world/world.json (the file
// whose presence marks installed data) comes last so it lands only after everything else.
// Hidden files and folders (names beginning ".") are skipped. Single-threaded; no exceptions.
#include <cstdint>
#include <string>
#include <vector>

namespace vel::pack {

struct ManifestPack {
    std::string name, file;
    uint64_t size = 0, unpacked = 0;
    std::string sha256;
};

struct PackOptions {
    std::string src, out;
    uint64_t max_pack_bytes = 64ull << 20;  // unpacked bytes per pack before splitting
};

// Writes <out>/<name>.vmp for every pack and <out>/manifest.json. Returns the packs, or an
// error text in *error (packs then empty).
std::vector<ManifestPack> build_packs(const PackOptions& opt, std::string* error);

// Lowercase hex SHA-256 of a file, read in 1 MiB blocks; empty when it cannot be read.
std::string file_sha256(const std::string& path);

}  // namespace vel::pack
