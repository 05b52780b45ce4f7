#pragma once
// The launcher's building blocks, shared by its screens, its flow and its capture mode: the
// palette, text trimming, pictures from the packaged resources and the styled labels and
// buttons. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"

namespace vel::launcher {

// The layout is designed for a 720-pixel-high screen and scaled to the window's height.
inline constexpr float LAYOUT_HEIGHT = 720;

inline const Color ACCENT{0.20f, 0.85f, 0.80f, 1};
inline const Color GREEN{0.18f, 0.78f, 0.38f, 1};
inline const Color PANEL{0.05f, 0.08f, 0.12f, 0.82f};
inline const Color FAINT{1, 1, 1, 0.6f};

int64_t now_ms();
// Without leading and trailing blanks.
std::string trim(const std::string& s);
// A picture under the packaged resources ("ui/bg_home.jpg"); null when missing or undecodable.
TextureRef load_picture(const std::string& rel);

StyleBoxRef flat(Color bg, float radius, Color border = {0, 0, 0, 0}, float border_w = 0);

// Adds c to parent with the given anchors and offsets.
template <class T>
T* place(Control* parent, std::unique_ptr<T> c, float al, float at, float ar, float ab, float l,
         float t, float r, float b) {
    T* raw = parent->add(std::move(c));
    raw->set_anchors(al, at, ar, ab);
    raw->set_offsets(l, t, r, b);
    return raw;
}

Label* make_label(Control* parent, const std::string& text, FontRef font, int size,
                  Color color = COLOR_WHITE);
Button* make_button(Control* parent, const std::string& text, FontRef font, int size, Color bg,
                    const std::string& icon = {});

}  // namespace vel::launcher
