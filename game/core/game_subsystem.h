#pragma once
// What the game root asks of every subsystem it installs (HUD, touch controls, combat, driving,
// customization places, roleplay systems, the multiplayer glue), and the narrow view of the
// running game a subsystem receives in exchange. A subsystem is a node the root owns as its
// child; the root calls setup() once, in install order, after the world streamer, the player
// and the water exist, so a subsystem may look up any subsystem installed before it
// (GameContext::subsystem<T>()). Subsystems never see the root itself. Main thread only.
#include <memory>
#include <vector>

namespace vel {

class Node;
class Player;
class PhysicsWorld;
class RenderDevice;
namespace streaming {
class WorldStreamer;
}
class GameSubsystem;

// The running game as a subsystem sees it. The game root implements it; tests may implement it
// over a plain scene.
class GameContext {
  public:
    virtual ~GameContext() = default;

    // The player (null while no map data is installed) and the physics world it moves in.
    virtual Player* player() const = 0;
    virtual PhysicsWorld& physics() = 0;
    // The world streamer (null while no map data is installed).
    virtual streaming::WorldStreamer* world_streamer() const = 0;
    // The renderer, or null while none.
    virtual RenderDevice* device() const = 0;

    // The clock: night between dusk and dawn, and setting the hour moves the sky with it.
    virtual bool is_night() const = 0;
    virtual double time_of_day() const = 0;
    virtual void set_time_of_day(double hours) = 0;

    // The graphics mode (performance: shorter view, fewer effects), read and switched.
    virtual bool performance() const = 0;
    virtual void set_performance(bool on) = 0;

    // The 3D scene node the subsystem may add what it shows in the world (remote players,
    // overlay layers of their own) to; it draws into the game's scene.
    virtual Node& scene_node() = 0;
    // Adds a node to the scene and returns it.
    template <class T>
    T* add_to_scene(std::unique_ptr<T> node) {
        T* raw = node.get();
        add_scene_child(std::move(node));
        return raw;
    }
    template <class T, class... A>
    T* emplace_in_scene(A&&... args) {
        return add_to_scene(std::make_unique<T>(std::forward<A>(args)...));
    }

    // The first installed subsystem of type T (a subsystem class or one of the interfaces it
    // implements), or null.
    template <class T>
    T* subsystem() const {
        for (GameSubsystem* s : installed_subsystems())
            if (auto* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }

  protected:
    virtual const std::vector<GameSubsystem*>& installed_subsystems() const = 0;
    virtual void add_scene_child(std::unique_ptr<Node> node) = 0;
};

class GameSubsystem {
  public:
    virtual ~GameSubsystem() = default;

    // When the world-ready hand-off reaches this subsystem. The multiplayer glue must hear it
    // first and even in debug shot mode (from then on the session sends the player's state);
    // the places and the roleplay systems open menus and panels, which a capture must not show.
    enum class HandOff { None, Always, Play };
    virtual HandOff hand_off() const { return HandOff::None; }

    // Start-up, once. The game's world streamer, player and water are ready to use.
    virtual void setup(GameContext& game) = 0;
    // The first ring is loaded, the spawn is grounded and the player's controls are on.
    // Called for HandOff::Always subsystems first, then HandOff::Play ones (outside debug shot
    // mode), each group in install order.
    virtual void world_ready() {}
    // A capture run (screenshots, debug shot mode) hides every overlay from here on.
    virtual void hide_for_capture() {}
};

}  // namespace vel
