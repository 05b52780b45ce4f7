#pragma once
// Picks, for each receiver, the nearest other players within the view range and writes its
// snapshot. The sources are sorted into a grid of cells a quarter of the range wide; a receiver
// looks at rings of cells around its own and stops as soon as the nearest ones are certain, so
// the cost per receiver depends on the players around it and not on the number online. Each
// source's entry is encoded once per tick and copied into every snapshot that lists it.
#include <cstdint>
#include <span>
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
    // The sources must outlive the builder.
    SnapshotBuilder(const std::vector<SnapSource>& sources, float range);
    // Candidates as (squared distance bits << 32 | source index): ordered by distance.
    using Scratch = std::vector<uint64_t>;
    // Appends to out the nearest sources (by horizontal distance, within range, never self_id),
    // at most max entries. Several threads may ask at once, each with its own scratch.
    void nearest(uint16_t self_id, float x, float z, int max, std::vector<proto::SnapEntry>& out,
                 Scratch& scratch) const;
    void nearest(uint16_t self_id, float x, float z, int max, std::vector<proto::SnapEntry>& out) {
        nearest(self_id, x, z, max, out, scratch_);
    }
    // The whole S_SNAP message for a receiver at (x, z) into out (its storage is reused), and
    // the indices of the sources it lists into chosen.
    void snapshot(uint16_t online, uint16_t self_id, float x, float z, int max, proto::Packet& out,
                  std::vector<uint32_t>& chosen, Scratch& scratch) const;
    // The same message listing the players of an earlier pick again (ids), those still here
    // and within range, at their current states: a receiver's nearest change little from one
    // tick to the next, so picking them afresh every other tick is enough.
    void again(uint16_t online, uint16_t self_id, float x, float z, std::span<const uint16_t> ids,
               proto::Packet& out, std::vector<uint32_t>& chosen) const;
    const SnapSource& source(uint32_t i) const { return sources_[i]; }

  private:
    // Fills scratch with the nearest, at most max.
    void pick(uint16_t self_id, float x, float z, int max, Scratch& scratch) const;
    void write(uint16_t online, const std::vector<uint32_t>& chosen, proto::Packet& out) const;
    int cell_x(float x) const;
    int cell_z(float z) const;

    const std::vector<SnapSource>& sources_;
    float range_, cell_ = 1, min_x_ = 0, min_z_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> start_;     // per cell, row by row: first of its sources in order_
    std::vector<uint32_t> order_;     // source indices, grouped by cell
    std::vector<float> xs_, zs_;      // their positions, in the same order
    std::vector<uint16_t> ids_;       // their ids, in the same order
    std::vector<uint8_t> encoded_;    // each source's snapshot entry, SNAP_ENTRY bytes by index
    std::vector<uint32_t> index_of_;  // source index by player id, NONE when absent
    static constexpr uint32_t NONE = UINT32_MAX;
    Scratch scratch_;
};

}  // namespace vel::server
