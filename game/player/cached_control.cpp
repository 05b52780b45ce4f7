/*
 * Paints into a private draw list when something changed and replays that list into the canvas on
 * every draw. Replaying appends to the target list, so positions are transformed and indices and
 * command offsets rebased on the way.
 */
#include "game/player/cached_control.h"

namespace vel {

void CachedControl::draw(Canvas& canvas) {
    if (dirty_ || kept_size_ != size()) {
        // The list is reused between paints, so the old triangles must go first.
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
    const size_t base = out.vertices.size();
    out.vertices.resize(base + list.vertices.size());
    Vertex2D* dst = out.vertices.data() + base;
    for (const Vertex2D& v : list.vertices)
        *dst++ = {v.pos * t.scale + t.offset, v.uv, v.rgba};
    if (tint) {
        for (size_t i = base; i < out.vertices.size(); ++i) {
            const uint32_t px = out.vertices[i].rgba;
            // The packed colour holds red in its lowest byte and alpha in its highest; modulation
            // works on the unpacked channels.
            const Color src(float(px & 0xFF) / 255.0f, float((px >> 8) & 0xFF) / 255.0f,
                            float((px >> 16) & 0xFF) / 255.0f, float(px >> 24) / 255.0f);
            out.vertices[i].rgba = (src * mod).packed();
        }
    }
    const size_t first_index = out.indices.size();
    out.indices.resize(first_index + list.indices.size());
    uint32_t* idx = out.indices.data() + first_index;
    // Indices count from the start of the vertex list: with 40 vertices already in the target, a
    // kept index 3 becomes 43.
    const uint32_t shift = uint32_t(base);
    for (const uint32_t i : list.indices)
        *idx++ = i + shift;
    for (const DrawCmd2D& cmd : list.commands) {
        DrawCmd2D copy = cmd;
        copy.index_offset = uint32_t(first_index) + cmd.index_offset;
        copy.clip = clip;
        out.commands.push_back(std::move(copy));
    }
}

}  // namespace vel
