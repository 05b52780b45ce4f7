#pragma once
// Picks, for each receiver, the nearest other players within the view range, using a uniform
// grid over the horizontal plane so the cost per receiver depends on the players around it and
// not on the number online.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/net/protocol.h"

namespace vel::server {

struct SnapSource {
    uint16_t id;
    proto::PlayerState state;
    float x, z;
};

class SnapshotBuilder {
  public:
    // The sources must outlive the builder. cell = range, so a query looks at 3 x 3 cells.
    SnapshotBuilder(const std::vector<SnapSource>& sources, float range);
    using Scratch = std::vector<std::pair<float, uint32_t>>;
    // Appends to out the nearest sources (by horizontal distance, within range, never self_id),
    // at most max entries. Several threads may ask at once, each with its own scratch.
    void nearest(uint16_t self_id, float x, float z, int max, std::vector<proto::SnapEntry>& out,
                 Scratch& scratch) const;
    void nearest(uint16_t self_id, float x, float z, int max, std::vector<proto::SnapEntry>& out) {
        nearest(self_id, x, z, max, out, scratch_);
    }

  private:
    static int64_t key(int cx, int cz) { return (int64_t(cx) << 32) ^ uint32_t(cz); }
    const std::vector<SnapSource>& sources_;
    float range_;
    std::unordered_map<int64_t, std::vector<uint32_t>> cells_;
    Scratch scratch_;
};

}  // namespace vel::server
