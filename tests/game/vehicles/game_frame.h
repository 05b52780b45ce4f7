#pragma once
// Draws one frame of the game root as the app does: the views its cameras render into (the car
// mirrors) first, then the main view with the canvas layers over it.
#include <glm/vec2.hpp>

#include "engine/render/render_device.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"
#include "game/root/game_root.h"

namespace vel::test {

inline void draw_game_frame(GameRoot& game, Viewport& viewport, RenderDevice& device,
                            glm::vec2 size) {
    game.sync();
    viewport.canvas.clear();
    draw_canvas_layers(&game, size, viewport.canvas);
    device.begin_frame();
    for (Viewport* mirror : game.camera_targets())
        device.render(*mirror);
    device.render(viewport);
    device.end_frame();
}

}  // namespace vel::test
