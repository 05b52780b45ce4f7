/*
 * Sizes and places child controls in boxes, grids, wrapped lines, centred stacks and margins. Each
 * container works in two directions: get_minimum_size combines the children's minimum sizes
 * upwards, and layout_children divides the container's actual size downwards. The two must use the
 * same separations and margins, or children would not fit a container given exactly its minimum.
 * Hidden children take part in neither, so hiding one also closes its gap.
 */
#include "engine/ui/containers.h"

#include <algorithm>
#include <cmath>

namespace vel {

// The order of the result is the layout order for every container here.
std::vector<Control*> Container::visible_children() const {
    std::vector<Control*> out;
    for_each_child_control([&](Control& c) {
        if (c.is_visible()) out.push_back(&c);
    });
    return out;
}

glm::vec2 BoxContainer::get_minimum_size() const {
    // a indexes the main axis (0 for x, 1 for y) and c the cross axis, so one body serves rows and
    // columns.
    const int a = vertical_ ? 1 : 0, c = 1 - a;
    glm::vec2 out(0);
    const auto kids = visible_children();
    for (Control* k : kids) {
        const glm::vec2 m = k->combined_minimum_size();
        out[a] += m[a];
        out[c] = std::max(out[c], m[c]);
    }
    // The guard matters because size() - 1 would wrap around for an empty list. Children 20, 30
    // and 50 long with separation 4 need 108.
    if (!kids.empty()) out[a] += separation * float(kids.size() - 1);
    return out;
}

void BoxContainer::layout_children() {
    const int a = vertical_ ? 1 : 0, c = 1 - a;
    const auto kids = visible_children();
    if (kids.empty()) return;
    const size_t n = kids.size();
    std::vector<float> mins(n), sizes(n);
    std::vector<bool> expand(n);
    // Ends up as the length left for expanding children, their own minimums included, because a
    // share is a child's full size and not an addition to its minimum.
    float stretch = size()[a] - separation * float(n - 1);
    float total_min = separation * float(n - 1);
    bool any_expand = false;
    for (size_t i = 0; i < n; ++i) {
        mins[i] = sizes[i] = kids[i]->combined_minimum_size()[a];
        total_min += mins[i];
        expand[i] =
            ((vertical_ ? kids[i]->v_size_flags : kids[i]->h_size_flags) & SIZE_EXPAND) != 0;
        if (expand[i])
            any_expand = true;
        else
            stretch -= mins[i];
    }
    // Expanding children share the stretch space by ratio; one whose share is below its
    // minimum keeps the minimum and leaves the sharing (then the rest is shared again).
    if (any_expand) {
        // With 300 to share, equal ratios and minimums 200 and 50, the first share of 150 is too
        // small for the 200. That child is fixed at 200, and the next round gives the other 100.
        // Each restart removes one sharer, so the loop ends. With a ratio sum of 0 nothing is
        // shared and the minimums stand.
        std::vector<bool> sharing = expand;
        for (bool again = true; again;) {
            again = false;
            float ratio = 0;
            for (size_t i = 0; i < n; ++i)
                if (sharing[i]) ratio += std::max(kids[i]->stretch_ratio, 0.0f);
            for (size_t i = 0; i < n && ratio > 0; ++i) {
                if (!sharing[i]) continue;
                const float share = stretch * std::max(kids[i]->stretch_ratio, 0.0f) / ratio;
                if (share < mins[i]) {
                    sharing[i] = false;
                    sizes[i] = mins[i];
                    stretch -= mins[i];
                    again = true;
                    break;
                }
                sizes[i] = share;
            }
        }
    }
    float pos = 0;
    if (!any_expand) {
        // Alignment matters only when no child expands. A size of 200 with a total minimum of 145
        // leaves 55, so centring starts at 27. Without slack the children start at 0 and may run
        // past the end.
        const float slack = std::max(size()[a] - total_min, 0.0f);
        pos = alignment == BoxAlign::Center ? std::floor(slack * 0.5f)
              : alignment == BoxAlign::End  ? slack
                                            : 0.0f;
    }
    for (size_t i = 0; i < n; ++i) {
        Rect2 r;
        r.position[a] = pos;
        r.position[c] = 0;
        r.size[a] = sizes[i];
        r.size[c] = size()[c];
        fit_child_in_rect(*kids[i], r);
        pos += sizes[i] + separation;
    }
}

// Cells fill row by row, and a columns value below 1 counts as 1. Seven children in 3 columns give
// (7 + 2) / 3 = 3 rows, and child 5 lands in column 2, row 1. Fewer children than columns produce
// no empty columns.
void GridContainer::measure(std::vector<float>& widths, std::vector<float>& heights) const {
    const auto kids = visible_children();
    const size_t cols = size_t(std::max(columns, 1));
    widths.assign(std::min(cols, kids.size()), 0);
    heights.assign((kids.size() + cols - 1) / cols, 0);
    for (size_t i = 0; i < kids.size(); ++i) {
        const glm::vec2 m = kids[i]->combined_minimum_size();
        widths[i % cols] = std::max(widths[i % cols], m.x);
        heights[i / cols] = std::max(heights[i / cols], m.y);
    }
}

glm::vec2 GridContainer::get_minimum_size() const {
    std::vector<float> w, h;
    measure(w, h);
    glm::vec2 out(0);
    for (float v : w)
        out.x += v;
    for (float v : h)
        out.y += v;
    if (!w.empty()) out.x += h_separation * float(w.size() - 1);
    if (!h.empty()) out.y += v_separation * float(h.size() - 1);
    return out;
}

void GridContainer::layout_children() {
    std::vector<float> w, h;
    measure(w, h);
    const auto kids = visible_children();
    if (kids.empty()) return;
    const size_t cols = size_t(std::max(columns, 1));
    // One expanding child is enough to make its whole column or row expand.
    std::vector<bool> xc(w.size()), xr(h.size());
    for (size_t i = 0; i < kids.size(); ++i) {
        if (kids[i]->h_size_flags & SIZE_EXPAND) xc[i % cols] = true;
        if (kids[i]->v_size_flags & SIZE_EXPAND) xr[i / cols] = true;
    }
    const glm::vec2 min = get_minimum_size();
    // Unlike BoxContainer, this adds equal parts on top of the minimums and ignores stretch_ratio:
    // an extra of 60 with two expanding columns adds 30 to each. A shortage leaves the minimums as
    // they are.
    auto share = [](std::vector<float>& sizes, const std::vector<bool>& ex, float extra) {
        const auto n = std::count(ex.begin(), ex.end(), true);
        if (n == 0 || extra <= 0) return;
        for (size_t i = 0; i < sizes.size(); ++i)
            if (ex[i]) sizes[i] += extra / float(n);
    };
    share(w, xc, size().x - min.x);
    share(h, xr, size().y - min.y);
    // Running offsets: widths 40 and 60 with separation 4 start at 0 and 44.
    std::vector<float> x(w.size()), y(h.size());
    for (size_t i = 1; i < w.size(); ++i)
        x[i] = x[i - 1] + w[i - 1] + h_separation;
    for (size_t i = 1; i < h.size(); ++i)
        y[i] = y[i - 1] + h[i - 1] + v_separation;
    for (size_t i = 0; i < kids.size(); ++i) {
        const size_t c = i % cols, r = i / cols;
        fit_child_in_rect(*kids[i], Rect2(x[c], y[r], w[c], h[r]));
    }
}

// Measures and places with the same wrapping rule, so a measured height matches the layout at that
// width. At width 100 with separation 5, three children 40 wide start at 0 and 45, and the third
// wraps because 90 + 40 exceeds 100.
float FlowContainer::flow(float width, bool apply) {
    float x = 0, y = 0, line = 0;
    for (Control* k : visible_children()) {
        const glm::vec2 m = k->combined_minimum_size();
        // The x > 0 test keeps a child wider than the container from wrapping off a line that is
        // still empty.
        if (x > 0 && x + m.x > width) {
            y += line + v_separation;
            x = 0;
            line = 0;
        }
        if (apply) k->set_layout_rect(Rect2({x, y}, m));
        x += m.x + h_separation;
        line = std::max(line, m.y);
    }
    // y covers finished lines only, so the current line's height is added.
    return y + line;
}

glm::vec2 FlowContainer::get_minimum_size() const {
    float w = 0;
    for (Control* k : visible_children())
        w = std::max(w, k->combined_minimum_size().x);
    // The height depends on the width, which is unknown before the first layout. The widest child
    // stands in until then, and a later pass corrects the result.
    return {w, flow_height(size().x > 0 ? size().x : w)};
}

void FlowContainer::layout_children() {
    flow(size().x, true);
}

glm::vec2 CenterContainer::get_minimum_size() const {
    glm::vec2 out(0);
    for (Control* k : visible_children())
        out = glm::max(out, k->combined_minimum_size());
    return out;
}

void CenterContainer::layout_children() {
    for (Control* k : visible_children()) {
        const glm::vec2 m = k->combined_minimum_size();
        // Children all share the same centre, one over another. Flooring keeps whole pixels: 101
        // minus 40 gives 30, not 30.5. A child larger than the container gets a negative offset
        // and spills over both sides.
        k->set_layout_rect(Rect2(glm::floor((size() - m) * 0.5f), m));
    }
}

glm::vec2 MarginContainer::get_minimum_size() const {
    glm::vec2 out(0);
    for (Control* k : visible_children())
        out = glm::max(out, k->combined_minimum_size());
    return out + glm::vec2(margin[0] + margin[2], margin[1] + margin[3]);
}

void MarginContainer::layout_children() {
    // The clamp yields an empty rectangle instead of a negative size when the margins exceed the
    // container.
    const Rect2 inner(
        {margin[0], margin[1]},
        glm::max(size() - glm::vec2(margin[0] + margin[2], margin[1] + margin[3]), glm::vec2(0)));
    for (Control* k : visible_children())
        fit_child_in_rect(*k, inner);
}

}  // namespace vel
