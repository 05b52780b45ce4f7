#pragma once
// A camera-facing text label in the 3D world (name tags, door labels): the text is rasterised
// once into a texture with its outline and drawn on a quad of metres_per_pixel per pixel that
// turns to face the world's current camera every frame and hides beyond visible_distance.
// Changing the text or style rebuilds the texture on the next frame. Main thread only.
#include <string>

#include "engine/render/render_nodes.h"
#include "engine/ui/font.h"
#include "engine/ui/text_image.h"

namespace vel {

class Label3D : public MeshInstance3D {
  public:
    explicit Label3D(std::string text = {}, std::string name = {});

    void set_text(std::string text);
    const std::string& text() const { return text_; }
    // Font, size, colour and outline of the text; takes effect on the next frame.
    void set_style(const TextImageStyle& style);
    const TextImageStyle& style() const { return style_; }

    FontRef font;  // nullptr: the default font
    float metres_per_pixel = 0.01f;
    float visible_distance = 40.0f;  // beyond it the label is hidden; <= 0: always shown
    // Nearer than this the label shrinks with the distance, so on screen it stays the size it
    // has at this distance (a name tag right in front of the camera stays readable); <= 0: off.
    float near_distance = 0.0f;

    // Size of the quad in metres (0 until built).
    glm::vec2 size_metres() const { return size_m_; }

    void process(double dt) override;

  private:
    void rebuild();

    std::string text_;
    TextImageStyle style_;
    bool dirty_ = true;
    glm::vec2 size_m_{0};
};

}  // namespace vel
