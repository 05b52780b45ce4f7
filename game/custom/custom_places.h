#pragma once
// The shops in the world where a look changes: reads the places file, stands a translucent
// ring with a floating title at every place near the player, offers the shop's buttons while
// the player stands in the ring, and opens the customization screen in the chosen mode with
// the HUD and the touch controls out of the way. It also opens character creation once, when
// the world is ready and the profile holds no character, and closes it again when the server
// supplies the stored look instead.
//
// Collaborators come in through PlacesContext (filled from the game context at set-up; tests
// build one from real parts). A missing or broken places file gives no places and one log line; an
// entry without a usable position is skipped. Main thread only.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/game_subsystem.h"

namespace vel {

class Player;
class PhysicsWorld;
class CustomScreen;
class MeshInstance3D;
class Label3D;
class Node3D;
class HBoxContainer;

struct PlacesContext {
    Player* player = nullptr;
    Node3D* world = nullptr;          // where markers and the screen's camera go
    PhysicsWorld* physics = nullptr;  // ground points (layer 1); null: 1 m below the place
    // Shows or hides the HUD; shows and enables, or hides and disables, the touch controls.
    std::function<void(bool)> set_hud_visible;
    std::function<void(bool)> set_touch_controls;
    // Registers the places' touch claim with the HUD's routing.
    std::function<void(std::function<bool(glm::vec2)>)> add_touch_claim;
};

class CustomPlaces : public CanvasLayer, public GameSubsystem {
  public:
    static constexpr int LAYER = 22;
    static constexpr float SHOW_RANGE = 120.0f;
    static constexpr float HIDE_RANGE = SHOW_RANGE + 30.0f;
    static constexpr float USE_RANGE = 2.6f;
    static constexpr const char* FILE = "config/places.json";

    struct Place {
        std::string kind;
        glm::vec3 pos{0};
    };
    struct Entry {
        const char* text;
        const char* mode;
    };

    CustomPlaces();
    ~CustomPlaces() override;

    // GameSubsystem: fills the context from the running game.
    void setup(GameContext& game) override;
    HandOff hand_off() const override { return HandOff::Play; }
    void world_ready() override;
    void hide_for_capture() override;

    void setup(const PlacesContext& ctx);
    // The places of a file's text (empty for anything that is not a JSON array).
    static std::vector<Place> parse_places(std::string_view text, bool* ok = nullptr);
    static std::string title_of(const std::string& kind);
    static glm::vec3 color_of(const std::string& kind);
    static std::vector<Entry> buttons_of(const std::string& kind);

    bool wants_touch(glm::vec2 point) const;
    void open(const std::string& mode);
    CustomScreen* screen() const { return screen_; }
    // Opens the police locker room at world_ready (a development option until a roleplay spot
    // offers it); creation still comes first for a player without a character.
    bool police_at_ready = false;
    // False in the screenshot series and view captures: their pictures show the street, so no
    // screen (not even character creation) opens when the world is ready.
    bool menus_at_ready = true;

    const std::vector<Place>& places() const { return places_; }
    bool has_marker(int index) const { return markers_.count(index) > 0; }
    int in_use() const { return in_use_; }
    // The button texts shown now (empty while the row is hidden).
    std::vector<std::string> button_texts() const;
    // Presses the shown button with that text (what a tap does).
    bool press(const std::string& text);

    void process(double dt) override;

  private:
    struct Marker {
        Node3D* root = nullptr;
        glm::vec3 ground{0};
    };
    void load();
    void scan();
    void show_buttons(int index);
    void on_finished();
    void on_look_loaded();
    glm::vec3 ground_point(const glm::vec3& p) const;
    Node3D* make_marker(const Place& p, const glm::vec3& ground);

    PlacesContext ctx_;
    std::vector<Place> places_;
    std::map<int, Marker> markers_;
    CustomScreen* screen_ = nullptr;
    HBoxContainer* row_ = nullptr;
    std::vector<Button*> buttons_;
    int in_use_ = -1;
    uint64_t look_loaded_id_ = 0;
    bool captured_ = false;
};

}  // namespace vel
