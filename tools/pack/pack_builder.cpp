/*
 * Turns a folder tree into pack files plus a manifest in three passes: list and group the files,
 * plan which pack holds which file, then write and hash each pack. The plan holds only names, so
 * file contents are read one at a time while writing. Sorting and the ordered group map fix the
 * pack order, which the manifest list repeats. The manifest is written after every pack is
 * finished, and the first failure ends the run before that point.
 */
#include "tools/pack/pack_builder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "engine/core/json.h"
#include "engine/crypto/sha256.h"
#include "engine/os/files.h"
#include "game/launcher/pack_format.h"

namespace vel::pack {
namespace fs = std::filesystem;

std::string file_sha256(const std::string& path) {
    return sha256_file_hex(path);
}

std::vector<ManifestPack> build_packs(const PackOptions& opt, std::string* error) {
    // Gives every failure the same shape: the text goes to the caller if it passed a pointer, and
    // the returned list is empty even when some packs are already on disk.
    auto fail = [&](std::string e) {
        if (error) *error = std::move(e);
        return std::vector<ManifestPack>{};
    };
    std::error_code ec;
    if (!fs::is_directory(opt.src, ec)) return fail("not a directory: " + opt.src);
    // Collect files by group, sorted by path so the packs come out the same every run.
    std::map<std::string, std::vector<std::pair<std::string, uint64_t>>> groups;
    fs::recursive_directory_iterator it(opt.src, fs::directory_options::none, ec), end;
    if (ec) return fail("cannot list " + opt.src);
    for (; it != end; it.increment(ec)) {
        if (ec) return fail("cannot list " + opt.src);
        const std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // Skipping the entry is not enough for a hidden folder: without this call the iterator
            // would still descend and list what is inside.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), opt.src, ec).generic_string();
        if (ec || !valid_pack_path(rel)) return fail("unusable file name: " + it->path().string());
        size_t slash = rel.find('/');
        // "world/world.json" goes to group "world", while "readme.txt" has no slash and goes to
        // "base", which a top-level folder named "base" would share.
        std::string group = slash == std::string::npos ? "base" : rel.substr(0, slash);
        groups[group].push_back({rel, uint64_t(it->file_size(ec))});
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> plan;  // pack name -> files
    std::vector<std::pair<std::string, std::vector<std::string>>> last;
    for (auto& [group, files] : groups) {
        std::sort(files.begin(), files.end());
        bool is_world = group == "world";
        int part = 1;
        uint64_t bytes = 0;
        std::vector<std::pair<std::string, std::vector<std::string>>> mine;
        mine.push_back({group, {}});
        for (const auto& [rel, size] : files) {
            // A pack is closed only if it already holds a file, so one file above the limit still
            // gets a pack of its own. With a limit of 64 MiB, files of 40, 30 and 10 MiB give "x"
            // with the first and "x_2" with the other two.
            if (!mine.back().second.empty() && bytes + size > opt.max_pack_bytes) {
                mine.push_back({fmt::format("{}_{}", group, ++part), {}});
                bytes = 0;
            }
            mine.back().second.push_back(rel);
            bytes += size;
        }
        auto& dst = is_world ? last : plan;
        dst.insert(dst.end(), mine.begin(), mine.end());
    }
    // Within the world group the part holding world.json goes very last.
    std::stable_partition(last.begin(), last.end(), [](const auto& p) {
        // True for parts without the file, which moves them to the front; the stable partition
        // keeps their numbered order.
        return std::find(p.second.begin(), p.second.end(), "world/world.json") == p.second.end();
    });
    plan.insert(plan.end(), last.begin(), last.end());

    if (!os::make_dirs(opt.out)) return fail("cannot create " + opt.out);
    std::vector<ManifestPack> packs;
    for (const auto& [name, files] : plan) {
        ManifestPack mp;
        mp.name = name;
        mp.file = name + ".vmp";
        const std::string path = opt.out + "/" + mp.file;
        PackWriter w;
        if (!w.open(path)) return fail("cannot write " + path);
        for (const std::string& rel : files) {
            auto bytes = os::read_file(opt.src + "/" + rel);
            if (!bytes) return fail("cannot read " + rel);
            if (!w.add(rel, *bytes)) return fail("cannot add " + rel);
            mp.unpacked += bytes->size();
        }
        // Size and hash below are taken from the file on disk, so the pack has to be finished
        // first.
        if (!w.finish()) return fail("cannot write " + path);
        mp.size = os::file_size(path).value_or(0);
        mp.sha256 = file_sha256(path);
        if (mp.sha256.empty()) return fail("cannot hash " + path);
        packs.push_back(mp);
    }
    Json list = Json::array();
    for (const ManifestPack& p : packs) {
        Json o = Json::object();
        o["name"] = p.name;
        o["file"] = p.file;
        o["size"] = p.size;
        o["unpacked"] = p.unpacked;
        o["sha256"] = p.sha256;
        list.push_back(std::move(o));
    }
    Json manifest = Json::object();
    manifest["packs"] = std::move(list);
    if (!os::write_file_atomic(opt.out + "/manifest.json", json_dump(manifest, 1)))
        return fail("cannot write manifest.json");
    return packs;
}

}  // namespace vel::pack
