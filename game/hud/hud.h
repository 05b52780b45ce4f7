#pragma once
// The HUD: the screen overlay of the game scene (overlay layer 10, named "HUD"). It holds the
// stat rings under the minimap's corner, the weapon card in the top-right corner, the aiming
// crosshair and hit marker, a performance readout at the top centre, the weapon wheel, and a
// loading cover that hides the world until the first ring of cells is loaded. It answers the
// touch controls' question whether a touch belongs to an overlay (wants_touch).
//
// Redraw economy: every element keeps what it drew (CachedControl) and paints again only when
// its values changed: the stats strip when a value moved by more than 0.01, the crosshair
// while its content changes, the card on weapon events, the readout when its text changed.
//
// Seams for the elements later modules add: the minimap area (minimap(), a placeholder control
// of MINIMAP_SIZE), gps(), the map screen (closed while hidden) and the chat (set_chat); the
// driving, places and systems modules add their touch claims with add_touch_claim (asked in
// that order, after the chat). Sizes are design pixels at 1280 x 720, scaled by ui_scale() on
// larger screens.
//
// Missing art or font: the element draws without that image (or with the platform font) and
// the loader reports it once. Main thread only.
#include <array>
#include <functional>
#include <vector>

#include "engine/os/device.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/game_subsystem.h"
#include "game/core/overlay_layers.h"
#include "game/player/combat.h"
#include "game/player/touch_controls.h"

namespace vel {

class Gps;
class MapScreen;
class Minimap;
class Player;
class RenderDevice;
class WeaponWheel;
namespace streaming {
class WorldStreamer;
}
class HudStats;
class HudCard;
class HudCrosshair;
class HudReadout;
class HudCover;

class Hud : public CanvasLayer, public GameSubsystem, public CombatHud, public TouchRouter {
  public:
    static constexpr int LAYER = overlay_layer::HUD;
    static constexpr glm::vec2 MINIMAP_POS{18, 18};
    static constexpr glm::vec2 MINIMAP_SIZE{232, 144};
    static constexpr glm::vec2 CARD_SIZE{128, 60};
    static constexpr float COVER_FADE = 0.6f;

    Hud();
    ~Hud() override;

    // Start-up with the player, the streamer and the renderer (both may be null).
    void setup(Player* player, streaming::WorldStreamer* streamer, RenderDevice* device);
    void setup(GameContext& game) override;
    void hide_for_capture() override;

    // What setup() was given (each may be null).
    Player* player() const { return player_; }
    streaming::WorldStreamer* streamer() const { return streamer_; }
    RenderDevice* device() const { return device_; }
    Combat* combat() const { return combat_; }
    // The parts it hosts: the wheel and the minimap (made by the constructor), the GPS (made
    // by setup) and the full-screen overlay that counts as covering the screen while visible
    // (the map screen unless another one is set).
    WeaponWheel* wheel() const { return wheel_; }
    Minimap* minimap() const { return minimap_; }
    Gps* gps() const { return gps_; }
    Control* map_screen() const { return map_screen_; }
    void set_map_screen(Control* screen) { map_screen_ = screen; }
    // The chat panel (a child of the HUD), asked first about touches: wants_touch is its own
    // answer for a point; unset, the chat's rectangle answers.
    void set_chat(Control* chat, std::function<bool(glm::vec2)> wants_touch = {});
    Control* chat() const { return chat_; }
    // Moves the chat down out of the car mirrors' way (while driving), or back.
    void lower_chat(bool lowered);
    void add_touch_claim(std::function<bool(glm::vec2)> claim) {
        touch_claims_.push_back(std::move(claim));
    }

    // health, armour, stamina, stealth, each 0..1.
    std::array<float, 4> stat_values{1.0f, 0.65f, 1.0f, 1.0f};
    float hit_flash = 0;
    float night = 0;
    FontRef font;

    bool wants_touch(glm::vec2 point) override;
    bool covers_screen() const override { return map_screen_ && map_screen_->is_visible(); }
    void set_health(float v);
    void set_armor(float v);
    void show_hit() override { hit_flash = 1.0f; }
    void _refresh_weapon() override;
    WeaponWheel* weapon_wheel() override { return wheel_; }
    void set_combat(Combat* c) override { combat_ = c; }
    // The first ring is loaded (the streamer's initial_loaded): the cover fades out, once.
    void first_ring_loaded();
    // The stats strip paints again on the next frame (after an account change).
    void refresh_stats();
    // Opens the full-screen map (the minimap's tap, the wheel menu's "mapa").
    void open_map();
    // Where the wheel's MENU entries go (the roleplay layer's panels). Unset, only "mapa"
    // does something: it opens the map.
    void set_menu_handler(std::function<void(const std::string&)> handler) {
        menu_handler_ = std::move(handler);
    }
    MapScreen* map_view() const { return map_view_; }

    bool cover_visible() const;
    float cover_alpha() const;
    bool card_visible() const;
    float scale() const { return scale_; }
    // Elements, for tests and benchmarks.
    HudStats* stats() const { return stats_; }
    HudCard* card() const { return card_; }
    HudCrosshair* crosshair() const { return crosshair_; }
    HudReadout* readout() const { return readout_; }

    bool layer_input(const InputEvent& ev) override;
    void process(double dt) override;

  private:
    void _place(float s);
    bool _driving() const;

    Control* root_ = nullptr;
    Player* player_ = nullptr;
    streaming::WorldStreamer* streamer_ = nullptr;
    RenderDevice* device_ = nullptr;
    Combat* combat_ = nullptr;
    WeaponWheel* wheel_ = nullptr;
    Minimap* minimap_ = nullptr;
    Gps* gps_ = nullptr;
    Control* map_screen_ = nullptr;
    GameContext* game_ = nullptr;  // set by setup(GameContext&): night and the graphics mode
    Control* chat_ = nullptr;
    std::function<bool(glm::vec2)> chat_wants_touch_;
    HudStats* stats_ = nullptr;
    HudCard* card_ = nullptr;
    HudCrosshair* crosshair_ = nullptr;
    HudReadout* readout_ = nullptr;
    HudCover* cover_ = nullptr;
    MapScreen* map_view_ = nullptr;
    std::vector<std::function<bool(glm::vec2)>> touch_claims_;
    std::function<void(const std::string&)> menu_handler_;
    std::array<float, 4> drawn_stats_{-1, -1, -1, -1};
    bool wheel_key_down_ = false;
    uint64_t minimap_frames_ = 0;
    float scale_ = 0;
    os::SafeInsets placed_safe_;
    bool chat_lowered_ = false;
    double fps_time_ = 0;
    int fps_frames_ = 0;
    int fps_ = 0;
};

}  // namespace vel
