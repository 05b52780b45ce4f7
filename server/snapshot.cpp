/*
 * Builds, for each receiver, a packet of the nearest sources within range. The constructor does
 * the shared work once: it encodes every source and sorts them into a grid of square cells. `pick`
 * then searches outward from the receiver's cell and yields keys that carry source indices, which
 * `nearest` turns into entries and `snapshot` into a packet through `write`. `again` skips the
 * search and rechecks a given list of ids instead. The query methods are const and work in buffers
 * passed in by the caller, so one builder serves many receivers.
 */
#include "server/snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vel::server {

namespace {
// A range of 100 gives cells 25 wide, unless the grid has to be coarsened.
constexpr int CELLS_PER_RANGE = 4;
// Non-negative floats order as their bits do.
uint64_t key(float d2, uint32_t index) {
    // Squared distance fills the high 32 bits and the source index the low 32, so comparing keys
    // orders by distance, then by lower index. Distance 1.0 with index 7 gives 0x3F80000000000007,
    // and a cast to uint32_t gets the 7 back.
    uint32_t bits;
    std::memcpy(&bits, &d2, 4);
    return uint64_t(bits) << 32 | index;
}
constexpr size_t MAX_CELLS = size_t(1) << 22;  // beyond this the cells grow instead
}  // namespace

SnapshotBuilder::SnapshotBuilder(const std::vector<SnapSource>& sources, float range)
    : sources_(sources), range_(std::max(range, 1.0f)) {
    // Each source's entry exactly as the protocol writes it, once.
    encoded_.resize(sources.size() * proto::SNAP_ENTRY);
    for (size_t i = 0; i < sources.size(); ++i) {
        proto::SnapEntry e{sources[i].id, sources[i].state};
        // A packet with a single entry is made only to take the bytes after its header, so the
        // entry layout stays defined in the protocol code alone.
        proto::Packet one = proto::make_snap(0, {&e, 1});
        std::memcpy(&encoded_[i * proto::SNAP_ENTRY], one.data() + proto::SNAP_HEADER,
                    proto::SNAP_ENTRY);
    }
    // One slot for every 16-bit id, so `again` can look up any id without a bounds check. If two
    // sources share an id, the later one is found.
    index_of_.assign(65536, NONE);
    for (size_t i = 0; i < sources.size(); ++i)
        index_of_[sources[i].id] = uint32_t(i);
    // With no sources there is no box to measure. `order_` stays empty, which makes `pick` return
    // early.
    if (sources.empty()) return;
    float max_x = sources[0].x, max_z = sources[0].z;
    min_x_ = max_x;
    min_z_ = max_z;
    for (const SnapSource& s : sources) {
        min_x_ = std::min(min_x_, s.x);
        max_x = std::max(max_x, s.x);
        min_z_ = std::min(min_z_, s.z);
        max_z = std::max(max_z, s.z);
    }
    cell_ = range_ / CELLS_PER_RANGE;
    auto dims = [&] {
        // The extra cell holds sources on the far edge: a span of 100 with cells of 25 divides to
        // 4, and a source at the maximum needs index 4, the fifth cell.
        width_ = int((max_x - min_x_) / cell_) + 1;
        height_ = int((max_z - min_z_) / cell_) + 1;
    };
    dims();
    // Few but widely scattered sources could otherwise demand a huge, mostly empty table. Doubling
    // the cell size changes how much is scanned, not which sources are picked.
    while (size_t(width_) * size_t(height_) > MAX_CELLS) {
        cell_ *= 2;
        dims();
    }
    // Counting sort of the sources by cell.
    std::vector<uint32_t> cell_of(sources.size());
    // Counts are stored one place to the right, so that after the running sum cell c owns
    // positions start_[c] up to, but not including, start_[c + 1]. Counts of 2, 0 and 3 become 0,
    // 2, 2, 5.
    start_.assign(size_t(width_) * size_t(height_) + 1, 0);
    for (size_t i = 0; i < sources.size(); ++i) {
        cell_of[i] = uint32_t(cell_z(sources[i].z) * width_ + cell_x(sources[i].x));
        ++start_[cell_of[i] + 1];
    }
    for (size_t c = 1; c < start_.size(); ++c)
        start_[c] += start_[c - 1];
    order_.resize(sources.size());
    xs_.resize(sources.size());
    zs_.resize(sources.size());
    ids_.resize(sources.size());
    // The next free position of each cell advances in this copy, because `pick` still needs the
    // original starts.
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < sources.size(); ++i) {
        uint32_t at = fill[cell_of[i]]++;
        order_[at] = uint32_t(i);
        xs_[at] = sources[i].x;
        zs_[at] = sources[i].z;
        ids_[at] = sources[i].id;
    }
}

int SnapshotBuilder::cell_x(float x) const {
    // Clamping keeps a source on the edge inside the table even if the division rounds badly.
    return std::clamp(int(std::floor((x - min_x_) / cell_)), 0, width_ - 1);
}

int SnapshotBuilder::cell_z(float z) const {
    return std::clamp(int(std::floor((z - min_z_) / cell_)), 0, height_ - 1);
}

// Leaves at most `max` keys in `out`, in no particular order. A receiver with a non-finite
// position gets none.
void SnapshotBuilder::pick(uint16_t self_id, float x, float z, int max, Scratch& out) const {
    out.clear();
    if (order_.empty() || max <= 0 || !std::isfinite(x) || !std::isfinite(z)) return;
    const float r2 = range_ * range_;
    // The receiver's cell, unclamped: a receiver outside the sources' box still finds those
    // within range of it.
    const double fx = std::floor((double(x) - min_x_) / cell_);
    const double fz = std::floor((double(z) - min_z_) / cell_);
    // With cells a quarter of the range this is 4 + 1 = 5 rings; the extra one leaves margin for
    // rounding.
    const int reach = int(std::ceil(range_ / cell_)) + 1;
    // Ring k holds the cells k steps away; every source in a farther ring lies more than
    // k cells' widths away, so once max of those found are that close the rest cannot win.
    for (int k = 0; k <= reach; ++k) {
        auto scan = [&](long cx, long cz) {
            if (cx < 0 || cz < 0 || cx >= width_ || cz >= height_) return;
            // Skip a cell that lies wholly beyond the range.
            float x0 = min_x_ + float(cx) * cell_, z0 = min_z_ + float(cz) * cell_;
            // Distance along x to the cell's nearest edge, or 0 when x lies within its span: for a
            // cell from 50 to 75, x = 40 gives 10 and x = 60 gives 0.
            float dx = std::max({x0 - x, 0.0f, x - (x0 + cell_)});
            float dz = std::max({z0 - z, 0.0f, z - (z0 + cell_)});
            if (dx * dx + dz * dz > r2) return;
            size_t c = size_t(cz) * size_t(width_) + size_t(cx);
            for (uint32_t at = start_[c]; at < start_[c + 1]; ++at) {
                float ex = xs_[at] - x, ez = zs_[at] - z, d2 = ex * ex + ez * ez;
                if (d2 <= r2 && ids_[at] != self_id) out.push_back(key(d2, order_[at]));
            }
        };
        long qx = long(fx), qz = long(fz);
        if (k == 0) {
            scan(qx, qz);
        } else {
            // The two rows include the corners and the columns below leave them out, so each cell
            // is scanned once. A cell scanned twice would put its sources in the packet twice.
            for (long cx = qx - k; cx <= qx + k; ++cx) {
                scan(cx, qz - k);
                scan(cx, qz + k);
            }
            for (long cz = qz - k + 1; cz <= qz + k - 1; ++cz) {
                scan(qx - k, cz);
                scan(qx + k, cz);
            }
        }
        if (out.size() < size_t(max)) continue;
        float sure = float(k) * cell_;
        // With cells of 25, after ring 2 only sources within 50 are settled; one found at 60 could
        // still lose to one in ring 3. The largest index makes the limit include every source at
        // exactly that distance.
        uint64_t below = key(sure * sure, UINT32_MAX);
        size_t close = 0;
        for (uint64_t c : out)
            close += c <= below;
        if (close >= size_t(max)) break;
    }
    if (out.size() > size_t(max)) {
        // Only the split matters, so the `max` smallest keys are moved to the front without a full
        // sort.
        std::nth_element(out.begin(), out.begin() + max, out.end());
        out.resize(size_t(max));
    }
}

// Appends to `out` without clearing it, unlike `snapshot`, which starts its list afresh.
void SnapshotBuilder::nearest(uint16_t self_id, float x, float z, int max,
                              std::vector<proto::SnapEntry>& out, Scratch& scratch) const {
    pick(self_id, x, z, max, scratch);
    for (uint64_t c : scratch)
        out.push_back({sources_[uint32_t(c)].id, sources_[uint32_t(c)].state});
}

void SnapshotBuilder::write(uint16_t online, const std::vector<uint32_t>& chosen,
                            proto::Packet& out) const {
    size_t n = chosen.size();
    out.resize(proto::SNAP_HEADER + n * proto::SNAP_ENTRY);
    out[0] = proto::S_SNAP;
    // Both 16-bit numbers go low byte first: 300 online is written as 0x2C, 0x01. The entry count
    // must fit as well, which is why `snapshot` and `again` stop at 65535.
    out[1] = uint8_t(online & 0xFF);
    out[2] = uint8_t(online >> 8);
    out[3] = uint8_t(n & 0xFF);
    out[4] = uint8_t(n >> 8);
    uint8_t* w = out.data() + proto::SNAP_HEADER;
    for (uint32_t i : chosen) {
        std::memcpy(w, &encoded_[size_t(i) * proto::SNAP_ENTRY], proto::SNAP_ENTRY);
        w += proto::SNAP_ENTRY;
    }
}

void SnapshotBuilder::snapshot(uint16_t online, uint16_t self_id, float x, float z, int max,
                               proto::Packet& out, std::vector<uint32_t>& chosen,
                               Scratch& scratch) const {
    chosen.clear();
    pick(self_id, x, z, std::min(max, 65535), scratch);
    for (uint64_t c : scratch)
        chosen.push_back(uint32_t(c));
    write(online, chosen, out);
}

// Keeps the order of `ids` and drops those that are gone, out of range or the receiver itself.
// Sources that have come nearer since the list was made are not added; that takes a new
// `snapshot`.
void SnapshotBuilder::again(uint16_t online, uint16_t self_id, float x, float z,
                            std::span<const uint16_t> ids, proto::Packet& out,
                            std::vector<uint32_t>& chosen) const {
    chosen.clear();
    const float r2 = range_ * range_;
    for (uint16_t id : ids) {
        uint32_t i = index_of_.empty() ? NONE : index_of_[id];
        if (i == NONE || id == self_id || chosen.size() >= 65535) continue;
        float ex = sources_[i].x - x, ez = sources_[i].z - z;
        if (ex * ex + ez * ez <= r2) chosen.push_back(i);
    }
    write(online, chosen, out);
}

}  // namespace vel::server
