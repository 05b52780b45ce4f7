#pragma once
// Unpacks one downloaded VMP1 pack into the asset root. Every file is written to a temporary
// name beside its target and renamed over it once complete, so a crash or a full disk never
// leaves a half-written asset where the game reads it. Entry paths are checked before anything
// is written: a pack naming a path outside the root writes nothing at all.
//
// The probe file (the one whose presence marks installed data) can be held back: it is then
// written under its temporary name only, and commit_held() puts it in place once every other
// pack of the run is installed. Any thread; one installer per run.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace vel {

class PackInstaller {
  public:
    // root: the asset root with a trailing "/".
    explicit PackInstaller(std::string root) : root_(std::move(root)) {}
    ~PackInstaller();  // removes a held probe that was never committed

    // Installs the pack; empty on success, else the player-facing error text ("pacote
    // invalido", "arquivo corrompido (<path>)", "sem espaco no aparelho", "cancelado").
    // on_entry(k, count) runs at every 64th entry (0 included); it returns false to cancel.
    // hold: this path is held back (see above) instead of being put in place.
    std::string install(const std::string& pack_file,
                        const std::function<bool(uint32_t k, uint32_t count)>& on_entry,
                        const std::string& hold = {});

    // Whether the last install held the probe back.
    bool holding() const { return !held_.empty(); }
    // Renames the held file into place; false when that fails (the held file is removed).
    bool commit_held();

    static constexpr const char* TEMP_SUFFIX = ".vmtmp";

  private:
    std::string root_;
    std::string held_;  // relative path of the held file, empty when none
};

}  // namespace vel
