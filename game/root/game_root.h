#pragma once
// The game root: the only object the game scene provides. It builds everything of the running
// game in code, in one fixed order (the day-night rig first), owns the graphics mode and the
// sky refresh, shows the missing-data screen when no map data is installed, and handles the R
// (respawn) key. It is the scene's render world, so every 3D
// node below it draws into its scene. Subsystems join the start-up order as they land; each
// receives the root as its game context (game/core/game_subsystem.h) and takes what it needs
// from that. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/render/render_nodes.h"
#include "game/core/game_options.h"
#include "game/core/game_subsystem.h"
#include "game/root/environment_rig.h"

namespace vel {

class RenderDevice;
class PhysicsWorld;
class Player;
class Water;
class CanvasLayer;
namespace streaming {
class WorldStreamer;
}
class Label;
class DevRuns;

class GameRoot;
// Installs the game's subsystems in their start-up order (subsystem_list.cpp).
void install_game_subsystems(GameRoot& root);

class GameRoot : public RenderWorld, public GameContext {
  public:
    // device may be the null device; it is borrowed and must outlive the root. The options are
    // the run's (a default value: a plain run); their quality level is chosen here when they
    // force none, once for the whole game.
    explicit GameRoot(RenderDevice* device, GameOptions options = {});
    ~GameRoot() override;

    // Start-up, once, right after the root entered the tree.
    void start();

    void set_performance(bool on) override;
    bool is_night() const override;
    // Applies the clock to sky, lights, fog and the global shader inputs at once.
    void refresh_sky();

    void process(double dt) override;

    // The clock (the rig's), in hours [0, 24); setting it refreshes the sky at once.
    double time_of_day() const override { return rig.time_of_day(); }
    void set_time_of_day(double hours) override;

    bool performance() const override { return performance_; }
    const GameOptions& options() const { return options_; }
    // The quality level of the run ("low" or "high").
    const std::string& quality() const { return quality_; }
    // The world description read at start-up (an empty object without map data).
    const Json& world_data() const { return world_data_; }
    // Fog distances in use; before the first graphics mode they are the high-quality ones.
    const FogDistances& fog() const { return fog_; }
    // Far distance the player camera gets: fog end by day + 40 m.
    float camera_far() const { return fog_.end_day + 40.0f; }
    // The one way to change how far the game sees: sets the fog distances and, when given, the
    // renderer's mesh LOD threshold, then applies them (player camera far distance, sky and
    // fog) at once.
    void set_view_distances(const FogDistances& fog,
                            std::optional<float> lod_threshold = std::nullopt);

    // True once the first ring of the world is loaded and the player may move.
    bool world_is_ready() const { return world_ready_; }
    // Saves the last drawn frame of the main viewport as PNG.
    bool capture_frame(const std::string& path, std::string* error);
    // Hides the HUD and the touch controls for the rest of a capture run.
    void hide_overlays_for_capture();
    // The development runs and diagnostic lines (null while no world was built).
    DevRuns* dev_runs() const { return dev_runs_; }
    // The renderer (null while none), for the development runs.
    RenderDevice* device() const override { return device_; }
    // Called by the frame loop after each frame was drawn.
    void frame_drawn();
    // True when a development run could not save one of its pictures.
    bool development_run_failed() const;

    // The world built at start-up (null while map data is missing).
    streaming::WorldStreamer* world_streamer() const override { return world_streamer_; }
    Player* player() const override { return player_; }
    Water* water() const { return water_; }
    PhysicsWorld& physics() override { return *physics_; }
    Node& scene_node() override { return *this; }

    // Adds a subsystem node as a child the root owns, lists it for the hand-off and the
    // captures, and (once start() has begun) sets it up at once. Installing before start() only
    // lists it: tests build a root with doubles and start it. T derives from Node and
    // GameSubsystem.
    template <class T>
    T* install(std::unique_ptr<T> node) {
        T* raw = add(std::move(node));
        subsystems_.push_back(raw);
        if (started_) raw->setup(*this);
        if (overlays_hidden_) raw->hide_for_capture();
        return raw;
    }
    using GameContext::subsystem;

    void physics_process(double dt) override;

    EnvironmentRig rig;
    bool map_data_missing() const { return missing_layer_ != nullptr; }
    Label* missing_data_label() const { return missing_label_; }
    // Why the missing-data screen shows (which file is absent or broken); empty otherwise.
    const std::string& map_data_problem() const { return map_data_problem_; }

  protected:
    const std::vector<GameSubsystem*>& installed_subsystems() const override { return subsystems_; }
    void add_scene_child(std::unique_ptr<Node> node) override { add(std::move(node)); }

  private:
    void show_missing_data_screen(std::string problem);
    void apply_quality_level();
    void apply_debug_spawn();
    void on_initial_loaded();
    void finish_world_ready();
    void ground_spawn();
    void enter_debug_shot_mode(float draw_distance, const std::string& text);

    RenderDevice* device_;
    GameOptions options_;
    bool performance_ = false;
    std::string quality_ = "high";
    Json world_data_ = Json::object();
    FogDistances fog_{90, 50, 900, 600};
    streaming::WorldStreamer* world_streamer_ = nullptr;
    Player* player_ = nullptr;
    uint64_t look_loaded_id_ = 0;  // the player's listener on the profile's look_loaded
    Water* water_ = nullptr;
    std::vector<GameSubsystem*> subsystems_;  // install order; owned as children
    bool overlays_hidden_ = false;
    CanvasLayer* missing_layer_ = nullptr;
    Label* missing_label_ = nullptr;
    std::string map_data_problem_;
    bool started_ = false;
    bool world_ready_ = false;
    DevRuns* dev_runs_ = nullptr;
    std::unique_ptr<PhysicsWorld> physics_;
    int ready_wait_steps_ = -1;  // physics steps left before the spawn is grounded
};

}  // namespace vel
