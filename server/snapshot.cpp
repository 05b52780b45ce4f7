#include "server/snapshot.h"

#include <algorithm>
#include <cmath>

namespace vel::server {

SnapshotBuilder::SnapshotBuilder(const std::vector<SnapSource>& sources, float range)
    : sources_(sources), range_(range) {
    for (uint32_t i = 0; i < sources.size(); ++i) {
        int cx = int(std::floor(sources[i].x / range_));
        int cz = int(std::floor(sources[i].z / range_));
        cells_[key(cx, cz)].push_back(i);
    }
}

void SnapshotBuilder::nearest(uint16_t self_id, float x, float z, int max,
                              std::vector<proto::SnapEntry>& out, Scratch& scratch_) const {
    scratch_.clear();
    int cx = int(std::floor(x / range_)), cz = int(std::floor(z / range_));
    float r2 = range_ * range_;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
            auto it = cells_.find(key(cx + dx, cz + dz));
            if (it == cells_.end()) continue;
            for (uint32_t i : it->second) {
                const SnapSource& s = sources_[i];
                if (s.id == self_id) continue;
                float ex = s.x - x, ez = s.z - z, d2 = ex * ex + ez * ez;
                if (d2 <= r2) scratch_.emplace_back(d2, i);
            }
        }
    size_t n = std::min<size_t>(scratch_.size(), size_t(std::max(0, max)));
    if (scratch_.size() > n)
        std::nth_element(scratch_.begin(), scratch_.begin() + n, scratch_.end());
    for (size_t k = 0; k < n; ++k) {
        const SnapSource& s = sources_[scratch_[k].second];
        out.push_back({s.id, s.state});
    }
}

}  // namespace vel::server
