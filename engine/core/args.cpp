/*
 * Keeps one process-wide list of arguments that both set() forms replace whole and the lookups
 * scan from the front.
 */
#include "engine/core/args.h"

namespace vel {
namespace {
// Built on first use, so it does not depend on the initialization order of other statics.
std::vector<std::string>& storage() {
    static std::vector<std::string> args;
    return args;
}
}  // namespace

void Args::set(int argc, const char* const* argv) {
    std::vector<std::string> v;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) v.emplace_back(argv[i]);
    set(std::move(v));
}

void Args::set(std::vector<std::string> args) {
    // Removes each "--", not just the first.
    std::erase(args, std::string("--"));
    storage() = std::move(args);
}

const std::vector<std::string>& Args::all() {
    return storage();
}

bool Args::has(std::string_view arg) {
    for (const auto& a : storage())
        if (a == arg) return true;
    return false;
}

// The prefix should include the "=": "--hd" would also match "--hdr=1" and return "r=1".
std::optional<std::string> Args::value(std::string_view prefix) {
    for (const auto& a : storage())
        if (a.starts_with(prefix)) return a.substr(prefix.size());
    return std::nullopt;
}

std::vector<std::string> Args::values(std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& a : storage())
        if (a.starts_with(prefix)) out.push_back(a.substr(prefix.size()));
    return out;
}

}  // namespace vel
