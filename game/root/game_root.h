#pragma once
// The game root: the only object the game scene provides. It builds everything of the running
// game in code, in one fixed order (environment first), owns the clock, the graphics mode and
// the day-night refresh, shows the missing-data screen when no map data is installed, and
// handles the T (one clock hour, offline) key. It is the scene's render world, so every 3D
// node below it draws into its scene. Subsystems join the start-up order as they land; each
// receives the root as its game context (game/core/game_subsystem.h) and takes what it needs
// from that. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/render/render_nodes.h"
#include "game/root/environment_rig.h"
#include "game/core/game_subsystem.h"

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
    // device may be the null device; it is borrowed and must outlive the root.
    explicit GameRoot(RenderDevice* device);
    ~GameRoot() override;

    // Start-up, once, right after the root entered the tree.
    void start();

    void set_performance(bool on) override;
    bool is_night() const override;
    // Applies the clock to sky, lights, fog and the global shader inputs at once.
    void refresh_sky();

    void process(double dt) override;

    // The clock, in hours [0, 24); setting it refreshes the sky at once.
    double time_of_day() const override { return time_of_day_; }
    void set_time_of_day(double hours) override;
    // The clock's speed in hours per real second. Other parts of the game set it freely.
    double time_scale = DayNightConstants::TIME_SCALE;

    bool performance() const override { return performance_; }
    // The quality level the world streamer chose ("low" or "high").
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
    // The "[test]" diagnostic line (printed every 3 s with --test).
    std::string test_line() const;
    // The "[perf]" line for a frame rate and the last frame's update and fixed-step times.
    std::string perf_line(int fps, double cpu_ms, double phys_ms) const;
    // The "[perf]" and "[load]" lines every 5 s (with the renderer's time measurement switched
    // on at the first frame); true on phones, where there is no other way to see them.
    bool perf_lines = false;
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
    const std::vector<GameSubsystem*>& installed_subsystems() const override {
        return subsystems_;
    }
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
    double time_of_day_ = 10.0;
    double last_sky_time_ = -1.0;
    CanvasLayer* missing_layer_ = nullptr;
    Label* missing_label_ = nullptr;
    std::string map_data_problem_;
    bool started_ = false;
    bool world_ready_ = false;
    DevRuns* dev_runs_ = nullptr;
    std::unique_ptr<PhysicsWorld> physics_;
    int ready_wait_steps_ = -1;  // physics steps left before the spawn is grounded
    double test_line_timer_ = 0.0;
    double perf_since_ = -1.0;  // real time of the last "[perf]" line; < 0 before the first frame
    int perf_frames_ = 0;
    void print_perf_lines();
    // The renderer's figures of the last frame (all zero without a renderer).
    const RenderStats& frame_stats() const;
};

}  // namespace vel
