#pragma once
// The roleplay layer of the game scene ("Systems", overlay layer 24): the service spots of the
// economy file with their ground markers and the button row shown while the player stands on
// one, the panel host (one panel or the phone at a time, built from the account record), the
// notice column, the icon caches and the reaction to every account update, whose effects it
// hands to the parts (health, jobs, commerce, houses, phone) in their fixed order.
//
// The server decides every outcome: requests leave through the session (request() drops a
// repeat of one still waiting for its answer) and what comes back is shown. The record and
// its effects come from outside: a key of the wrong type reads as missing, never a crash.
//
// Collaborators come in through SystemsContext (filled from the game context at set-up; tests
// build one from real parts). Every collaborator may be missing. An economy file whose "spots"
// or "jobs" section is malformed leaves those spots out with one log line. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/render/mesh.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/game_subsystem.h"
#include "game/core/overlay_layers.h"
#include "game/systems/health.h"
#include "game/systems/houses.h"
#include "game/systems/jobs.h"
#include "game/systems/panel_host.h"
#include "game/systems/phone.h"

namespace vel {

class Button;
class CustomPlaces;
class HBoxContainer;
class PhysicsWorld;
class VBoxContainer;

struct SystemsContext {
    Player* player = nullptr;
    Node3D* world = nullptr;          // markers and labels go under it
    PhysicsWorld* physics = nullptr;  // ground points (layer 1); null: markers stand at the spot
    Hud* hud = nullptr;
    Driving* driving = nullptr;
    streaming::WorldStreamer* streamer = nullptr;
    CustomPlaces* places = nullptr;   // its screen pauses the spots while open
    GameContext* game = nullptr;      // the graphics mode
    ProfileStore* profile = nullptr;  // null: Game()
    NetSession* session = nullptr;    // null: Net(); it outlives the layer
    // Enables and shows, or disables and hides, the touch controls.
    std::function<void(bool)> set_touch_controls;
};

class Systems : public CanvasLayer, public GameSubsystem, public PanelHost {
  public:
    static constexpr int LAYER = overlay_layer::SYSTEMS;
    static constexpr double SHOW_RANGE = 90.0;
    static constexpr double HIDE_RANGE = SHOW_RANGE + 30.0;
    static constexpr double SHOW_HEIGHT = 40.0;
    static constexpr double USE_RANGE = 3.0;
    static constexpr int MAX_NOTICES = 4;
    static constexpr double NOTICE_IN = 0.15, NOTICE_STAY = 3.5, NOTICE_OUT = 0.4;
    static constexpr float NOTICE_WIDTH = 460;
    static constexpr const char* OFFLINE_TEXT = "Entre no servidor para usar isso.";

    struct Spot {
        Vec3d pos{};
        std::string kind;
        std::string job;  // the job id of an "emprego" spot
    };
    // What the player stands at: nothing, a spot, a house door, or the state that differs from
    // every target so the button row is rebuilt at the next frame.
    struct Target {
        enum Kind : uint8_t { None, Spot, House, Refresh } kind = None;
        int index = -1;
        bool operator==(const Target&) const = default;
    };
    // A row of the panel-kind table.
    struct PanelKind {
        std::string_view kind, title, subtitle;
        bool needs_record;
        void (*fill)(Systems&, VBoxContainer&);
    };

    Systems();
    ~Systems() override;

    // GameSubsystem: fills the context from the running game.
    void setup(GameContext& game) override;
    HandOff hand_off() const override { return HandOff::Play; }
    void world_ready() override;
    void hide_for_capture() override;

    void setup(const SystemsContext& ctx);
    // False in the screenshot series and view captures: no panel (not even the spawn choice)
    // opens by itself.
    bool panels_at_ready = true;

    // The spot list of an economy file, in its order; problems names the sections left out.
    static std::vector<Spot> build_spots(const Json& eco,
                                         std::vector<std::string>* problems = nullptr);
    static const PanelKind* panel_kind_of(std::string_view kind);
    // The spot buttons' labels for a kind (job spots get the job part's button instead).
    static std::vector<std::string_view> spot_labels(std::string_view kind);

    bool wants_touch(glm::vec2 point) const;

    // PanelHost.
    ProfileStore& profile() override;
    NetSession& net() override;
    Player* player() const override { return ctx_.player; }
    Hud* hud() const override { return ctx_.hud; }
    Driving* driving() const override { return ctx_.driving; }
    Gps* gps() const override;
    streaming::WorldStreamer* streamer() const override { return ctx_.streamer; }
    bool performance() const override;
    void set_performance(bool on) override;
    Node3D* world() const override { return ctx_.world; }
    Control& overlay() override { return *overlay_; }
    void open(const std::string& kind, const std::string& arg = "") override;
    void close() override;
    void rebuild() override;
    bool is_open() const override { return !kind_.empty(); }
    const std::string& panel_kind() const override { return kind_; }
    const std::string& panel_arg() const override { return arg_; }
    void notify(const std::string& text, int kind = proto::NOTICE_INFO) override;
    bool request(const Json& req) override;
    TextureRef _item_icon(const std::string& id) override;
    TextureRef _menu_icon(const std::string& id) override;

    // The account update: labels, the spawn choice, the HUD's status, the effects in their
    // order, the open panel rebuilt (unless typing would be lost), the notice flag cleared.
    void _on_account(const Json& fx);

    // The parts.
    Health& health() { return health_; }
    Jobs& jobs() { return jobs_; }
    Houses& houses() { return houses_; }
    Phone& phone() { return phone_; }

    // For tests, captures and benchmarks.
    const std::vector<Spot>& spots() const { return spots_; }
    bool has_marker(int index) const { return markers_.count(index) > 0; }
    Node3D* marker(int index) const;
    Target target() const { return target_; }
    // The texts of the spot buttons shown now (empty while the row is hidden).
    std::vector<std::string> button_texts() const;
    // Presses the shown spot button with that text (what a tap does).
    bool press(const std::string& text);
    HBoxContainer* button_row() const { return row_; }
    VBoxContainer* notice_column() const { return notices_; }
    int notice_count() const { return int(notice_cards_.size()); }
    std::vector<std::string> notice_texts() const;
    Control* panel_root() const { return panel_; }
    bool spawn_offered() const { return spawn_offered_; }
    // File reads made by the icon caches since the start.
    uint64_t icon_reads() const { return icon_reads_; }
    // Called with each effect key as it is applied (tests watch the order).
    std::function<void(std::string_view)> effect_applied;
    // The layer's clock in seconds (the frame times summed).
    double clock() const { return clock_; }

    void process(double dt) override;

  private:
    struct Marker {
        Node3D* root = nullptr;
        glm::vec3 ground{0};
    };
    struct NoticeCard {
        Control* card = nullptr;
        double age = 0;
    };
    struct Pending {
        Json req;
        double at = 0;
    };

    // Spots (systems_spots.cpp).
    void _load_spots();
    void _walk_spots();
    glm::vec3 _ground_point(const Vec3d& p) const;
    Node3D* _make_marker(const Spot& s, const glm::vec3& ground);
    std::string _marker_title(const Spot& s) const;
    void _show_buttons();
    void _spot_buttons(const Spot& s);
    // Panels and notices (systems_panels.cpp).
    void _remove_panel();
    void _update_notices(double dt);
    void _apply_effects(const Json& fx);
    bool _typing() const;
    void _drop_detached();

    SystemsContext ctx_;
    Health health_;
    Jobs jobs_;
    Houses houses_;
    Phone phone_;

    Control* overlay_ = nullptr;
    HBoxContainer* row_ = nullptr;
    std::vector<Button*> buttons_;
    VBoxContainer* notices_ = nullptr;
    std::vector<NoticeCard> notice_cards_;
    std::vector<std::unique_ptr<Node>> detached_;  // removed widgets, destroyed next frame

    std::vector<Spot> spots_;
    std::map<int, Marker> markers_;
    MeshRef ring_;
    Target target_;
    double house_timer_ = 0;

    std::string kind_, arg_;
    Control* panel_ = nullptr;
    bool notice_flag_ = false;
    bool spawn_offered_ = false;
    bool ready_ = false;
    bool captured_ = false;

    std::vector<Pending> pending_;
    std::map<std::string, TextureRef> icons_, menu_icons_;
    uint64_t icon_reads_ = 0;
    double clock_ = 0;
    uint64_t account_id_ = 0, notice_id_ = 0;
};

}  // namespace vel
