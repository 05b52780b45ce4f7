#pragma once
// The full-screen look editor: character creation and the five shops (clothing, accessories,
// barber, tattoo, police locker room). While it is open the player is locked; a close-up camera
// of its own frames the player's character, which turns under a drag; every change is shown at
// once on the player's own body. Confirming saves the look to the profile, dresses the player
// and sends it to the server, after payment in the shop modes; closing restores the look it
// opened with, on the body too.
//
// Payment online: the purchase is confirmed only when the server's account record shows the
// money taken; a refusal (an error notice, or no answer within PAY_TIMEOUT) restores the
// opening look everywhere and shows the server's reason. Offline the money is taken locally,
// the look saved and worn, and nothing is sent.
//
// Dressing is budgeted: changes made within one frame are shown by one mesh build, of the
// latest working look, at the next frame step (commit and revert dress at once).
//
// Ownership: the screen is a Control added to its opener's layer; it adds its camera (with a
// light) to `world` and an overlay layer for its own cards under itself, and removes them all
// when it finishes. `finished` is raised exactly once. Main thread only.
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"
#include "game/custom/custom_catalog.h"
#include "game/custom/custom_menu.h"

namespace vel {

class Player;
class Node3D;
class Camera3D;
class Label;
class NetSession;
class ProfileStore;

class CustomScreen : public Control {
  public:
    static constexpr float FOV = 38.0f;
    static constexpr float NEAR = 0.05f;
    static constexpr float ZOOM_MIN = 0.55f, ZOOM_MAX = 1.6f, ZOOM_STEP = 0.15f;
    static constexpr float ROTATE_PER_PX = 0.012f;
    static constexpr double PAY_TIMEOUT = 8.0;
    static constexpr int CARDS_LAYER = 23;  // above the places (22), below the panels (24)

    struct Focus {
        float height, distance;
    };
    static Focus focus_preset(const std::string& name);

    // mode: one of the six; world: the scene root the camera joins; player: the controller.
    CustomScreen(std::string mode, Node3D* world, Player* player);
    CustomScreen(std::string mode, Node3D* world, Player* player, ProfileStore& profile,
                 NetSession& net);
    ~CustomScreen() override;

    Signal<bool> finished;  // true when the edited look was kept

    const std::string& mode() const { return state_.mode; }
    const Json& work() const { return state_.work; }
    const Json& opening() const { return state_.opening; }
    CatalogState& state() { return state_; }
    CustomCatalog& catalog() { return catalog_; }
    CustomMenu* menu() const { return menu_; }
    int step() const { return step_; }
    float zoom() const { return zoom_; }
    Focus focus() const { return focus_; }
    Camera3D* camera() const { return camera_; }
    bool waiting_for_payment() const { return paying_; }
    const std::string& last_toast() const { return last_toast_; }
    CanvasLayer* cards_layer() const { return cards_; }

    // What the buttons and the menu's events do (tests drive these too).
    void pick_gender(const std::string& g);
    void show_gender_step();
    void show_editor_step();
    void confirm();
    void secondary();
    void close();
    void confirm_creation();  // "Confirmar" of the creation card
    void cancel_creation();   // "Cancelar" of the creation card
    void request_zoom(int dir);
    void request_rotate(float pixels);
    void apply_focus(const std::string& name);
    // Marks the working look for showing on the body at the next frame step.
    void preview();
    // Ends without keeping and without the closing commit's dressing: the opener dresses the
    // player (a look from the server replaced a creation).
    void abandon();

    void process(double dt) override;

  protected:
    void _ready() override;

  private:
    void show_menu();
    void update_cart();
    void commit(bool keep);
    void finish(bool keep);
    void pay_answered(bool ok, const std::string& why);
    void dress_now();
    Json preview_look() const;
    void place_camera(bool smooth, double dt);
    void toast(const std::string& text);
    void build_step_indicator();
    void restyle_step_indicator();
    void clear_cards();
    void restyle_gender_buttons();

    ProfileStore& profile_;
    NetSession& net_;
    Node3D* world_;
    Player* player_;
    CatalogState state_;
    CustomCatalog catalog_;
    CustomMenu* menu_ = nullptr;
    CanvasLayer* cards_ = nullptr;
    Control* cards_root_ = nullptr;  // the step cards (gender, confirmation)
    Control* indicator_ = nullptr;
    std::vector<Control*> step_boxes_, step_bars_;
    std::vector<Button*> gender_buttons_;
    Camera3D* camera_ = nullptr;
    float yaw_ = 0, zoom_ = 1;
    Focus focus_{1.0f, 3.0f};
    int step_ = 1;
    bool dirty_ = false;  // the body does not show the working look yet
    bool done_ = false;
    bool paying_ = false;
    double pay_wait_ = 0;
    int64_t wallet_before_ = 0, paying_total_ = 0;
    uint64_t account_listener_ = 0, notice_listener_ = 0;
    std::string last_toast_;
};

}  // namespace vel
