// Costs of the interface toolkit per drawn item, to be read as ratios against BM_Rect (one
// plain rectangle) measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"

namespace vel {
namespace {

// Each iteration draws 100 overlapping rectangles and reports iterations times 100 as items, so
// the printed rate is per rectangle and can be divided into the rates below, which count in the
// same way.
void BM_Rect(benchmark::State& st) {
    DrawList2D list;
    for (auto _ : st) {
        list.clear();
        Canvas cv(list);
        for (int i = 0; i < 100; ++i)
            cv.draw_rect(Rect2(float(i), 0, 10, 10), COLOR_WHITE);
        // The vertices are not read afterwards, so this keeps the compiler from treating the
        // drawing as dead work.
        benchmark::DoNotOptimize(list.vertices.data());
    }
    st.SetItemsProcessed(st.iterations() * 100);
}
BENCHMARK(BM_Rect);

// The style is set up before the timing loop, so the time covers the draw calls and not the
// setters.
void BM_StyleBoxRoundedShadowBorder(benchmark::State& st) {
    StyleBoxFlat sb;
    sb.set_corner_radius_all(16);
    sb.set_border_width_all(3);
    sb.shadow_size = 8;
    sb.shadow_offset = {0, 3};
    DrawList2D list;
    for (auto _ : st) {
        list.clear();
        Canvas cv(list);
        for (int i = 0; i < 100; ++i)
            sb.draw(cv, Rect2(float(i), 0, 200, 60));
        benchmark::DoNotOptimize(list.vertices.data());
    }
    st.SetItemsProcessed(st.iterations() * 100);
}
BENCHMARK(BM_StyleBoxRoundedShadowBorder);

void BM_TextLineOutlined(benchmark::State& st) {
    FontRef f = Font::default_font();
    DrawList2D list;
    // The benchmark argument fills the last field, so the runs with 0 and 2 differ in that value
    // alone.
    TextStyle style{f, 16, COLOR_WHITE, int(st.range(0))};
    for (auto _ : st) {
        list.clear();
        Canvas cv(list);
        for (int i = 0; i < 100; ++i)
            cv.draw_text({0, float(i) * 20}, "(( Joao Silva: bom dia a todos, ação! ))", style);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    st.SetItemsProcessed(st.iterations() * 100);
}
BENCHMARK(BM_TextLineOutlined)->Arg(0)->Arg(2);

void BM_ConcavePolygon64(benchmark::State& st) {
    std::vector<glm::vec2> star;
    // Radii alternate between 100 and 40, so every second point is an inward corner: i = 0 gives
    // (100, 0), and i = 1 lies at radius 40.
    for (int i = 0; i < 64; ++i) {
        const float a = float(i) * 6.2831853f / 64, r = i % 2 ? 40.0f : 100.0f;
        star.push_back({std::cos(a) * r, std::sin(a) * r});
    }
    DrawList2D list;
    for (auto _ : st) {
        list.clear();
        Canvas cv(list);
        for (int i = 0; i < 100; ++i)
            cv.draw_polygon(star, COLOR_WHITE);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    st.SetItemsProcessed(st.iterations() * 100);
}
BENCHMARK(BM_ConcavePolygon64);

// A panel of 100 rows (label + button each): layout and draw, per row.
void BM_PanelLayoutAndDraw(benchmark::State& st) {
    // The widget tree is built once, outside the timing; the loop repeats layout and draw on the
    // same widgets.
    CanvasLayer layer(24);
    auto* box = layer.emplace<VBoxContainer>();
    box->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    for (int i = 0; i < 100; ++i) {
        auto* row = box->emplace<HBoxContainer>();
        auto* l = row->emplace<Label>("Item da loja com nome");
        l->h_size_flags = SIZE_EXPAND_FILL;
        row->emplace<Button>("$ 5.000");
    }
    DrawList2D list;
    for (auto _ : st) {
        list.clear();
        // A height of 7200 leaves at most 72 units for each of the 100 rows.
        layer.layout({1280, 7200});
        layer.draw(list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    st.SetItemsProcessed(st.iterations() * 100);
}
BENCHMARK(BM_PanelLayoutAndDraw);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
