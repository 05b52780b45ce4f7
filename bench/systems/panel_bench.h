#pragma once
// What the roleplay layer's benchmarks share: time as a share of a 16.7 ms frame, and the
// measurement of a panel rebuilt as the panel host does after every account record while it is
// open (the old panel removed, the new one built, laid out and drawn into the canvas list at
// 1280 x 720; the GPU's share is not included), with the icon file reads of the timed rebuilds
// counted (the icons were decoded once before, so they must stay 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/render/draw2d.h"
#include "engine/ui/canvas_layer.h"
#include "tests/game/systems/icon_host.h"

namespace vel::bench {

constexpr double FRAME_MS = 16.7;

// Wall time per iteration since t0 as a share of a frame.
inline double frame_share(const benchmark::State& state, std::chrono::steady_clock::time_point t0) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return state.iterations() ? ms / double(state.iterations()) / FRAME_MS : 0;
}

// Runs the benchmark loop over `build`, which builds the panel into the surface it is given
// and returns the panel's root. Sets the counters "frame_share" and "icon_reads" and the label.
inline void measure_rebuilds(benchmark::State& state, test::IconHost& host,
                             const std::string& label,
                             const std::function<Control*(Control& surface)>& build) {
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("Game"));
    auto* layer = root->emplace<CanvasLayer>(24, "Systems");
    auto* surface = layer->emplace<Control>("Surface");
    surface->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    DrawList2D list;
    Control* open = nullptr;
    auto rebuild = [&] {
        if (open) surface->remove_child(open);
        open = build(*surface);
        list.clear();
        draw_canvas_layers(root, {1280, 720}, list);
    };
    rebuild();  // the icons are decoded here, once
    const int reads = host.reads;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rebuild();
        benchmark::DoNotOptimize(list);
    }
    state.counters["frame_share"] = frame_share(state, t0);
    state.counters["icon_reads"] = host.reads - reads;
    state.SetLabel(label);
}

}  // namespace vel::bench
