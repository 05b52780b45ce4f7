// The subsystems of the game scene, in start-up order. Each one's setup() may use every
// subsystem listed above it, so the order is the order of their dependencies: the HUD (with
// its weapon wheel, minimap, GPS and map screen), the touch controls (which defer to the HUD's
// overlays), combat (which reads the wheel and drives the HUD's crosshair), driving,
// the customization places, the roleplay systems and, when the session is online, the
// multiplayer glue.
#include "game/hud/hud.h"
#include "game/net/game_net.h"
#include "game/net/net.h"
#include "game/player/combat.h"
#include "game/player/touch_controls.h"
#include "game/root/game_root.h"
#include "game/vehicles/driving.h"

namespace vel {

void install_game_subsystems(GameRoot& root) {
    root.install(std::make_unique<Hud>());
    root.install(std::make_unique<TouchLayer>());
    root.install(std::make_unique<Combat>());
    root.install(std::make_unique<Driving>());
    // Online only: a game started offline has no chat, no remote players and no overlay.
    if (Net().is_online()) root.install(std::make_unique<GameNet>(Net()));
}

}  // namespace vel
