#include "game/player/cached_control.h"

namespace vel {

void CachedControl::draw(Canvas& canvas) {
    if (dirty_ || kept_size_ != size()) {
        kept_.clear();
        Canvas local(kept_);
        paint(local);
        kept_size_ = size();
        dirty_ = false;
        ++paints_;
    }
    replay_draw_list(kept_, canvas);
}

void replay_draw_list(const DrawList2D& list, Canvas& canvas) {
    if (list.empty()) return;
    DrawList2D& out = canvas.list();
    const Affine2& t = canvas.transform();
    const Rect2 c = canvas.clip();  // already in target pixels
    const ClipRect clip{c.position.x, c.position.y, c.size.x, c.size.y};
    const Color mod = canvas.modulate();
    const bool tint = mod != COLOR_WHITE;
    const uint32_t base = uint32_t(out.vertices.size());
    out.vertices.reserve(out.vertices.size() + list.vertices.size());
    for (const Vertex2D& v : list.vertices) {
        uint32_t c = v.rgba;
        if (tint) {
            const Color src(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                            float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
            c = (src * mod).packed();
        }
        out.vertices.push_back({t.apply(v.pos), v.uv, c});
    }
    for (const DrawCmd2D& cmd : list.commands) {
        DrawCmd2D copy = cmd;
        copy.index_offset = uint32_t(out.indices.size());
        copy.clip = clip;
        for (uint32_t i = 0; i < cmd.index_count; ++i)
            out.indices.push_back(list.indices[cmd.index_offset + i] + base);
        out.commands.push_back(std::move(copy));
    }
}

}  // namespace vel
