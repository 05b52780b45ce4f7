// The subsystems of the game scene, in start-up order. Each one's setup() may use every
// subsystem listed above it, so the order is the order of their dependencies: the HUD (with
// its weapon wheel, minimap, GPS and map screen), the touch controls (which defer to the HUD's
// overlays), combat (which reads the wheel and drives the HUD's crosshair), driving, the sound,
// the customization places, the roleplay systems and, when the session is online, the
// multiplayer glue.
#include "game/audio/game_audio.h"
#include "game/custom/custom_places.h"
#include "game/hud/hud.h"
#include "game/net/game_net.h"
#include "game/net/net.h"
#include "game/player/combat.h"
#include "game/player/touch_controls.h"
#include "game/root/game_root.h"
#include "game/systems/systems.h"
#include "game/vehicles/driving.h"

namespace vel {

void install_game_subsystems(GameRoot& root) {
    root.install(std::make_unique<Hud>());
    root.install(std::make_unique<TouchLayer>());
    root.install(std::make_unique<Combat>());
    root.install(std::make_unique<Driving>());
    // The sound listens to the player, combat, driving and (when online) the other players.
    root.install(std::make_unique<GameAudio>());
    auto places = std::make_unique<CustomPlaces>();
    places->police_at_ready = root.options().police_locker;
    places->menus_at_ready = !root.options().shot && root.options().views.empty();
    root.install(std::move(places));
    auto systems = std::make_unique<Systems>();
    systems->panels_at_ready = !root.options().shot && root.options().views.empty();
    root.install(std::move(systems));
    // Online only: a game started offline has no chat, no remote players and no overlay.
    if (Net().is_online()) root.install(std::make_unique<GameNet>(Net()));
}

}  // namespace vel
