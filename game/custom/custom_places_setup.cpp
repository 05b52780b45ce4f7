// How the running game hands the places their collaborators: the player, the scene, its physics,
// and switches for the HUD and the touch controls found among the installed subsystems.
#include "engine/core/node3d.h"
#include "game/core/game_subsystem.h"
#include "game/custom/custom_places.h"
#include "game/hud/hud.h"
#include "game/player/touch_controls.h"

namespace vel {

void CustomPlaces::setup(GameContext& game) {
    PlacesContext c;
    c.player = game.player();
    c.world = dynamic_cast<Node3D*>(&game.scene_node());
    c.physics = &game.physics();
    if (Hud* h = game.subsystem<Hud>()) {
        c.set_hud_visible = [h](bool on) { h->set_visible(on); };
        c.add_touch_claim = [h](std::function<bool(glm::vec2)> f) {
            h->add_touch_claim(std::move(f));
        };
    }
    if (TouchLayer* t = game.subsystem<TouchLayer>()) {
        c.set_touch_controls = [t](bool on) { t->set_controls_on(on); };
    }
    setup(c);
}

}  // namespace vel
