#pragma once
// What the game root asks of every subsystem it installs (HUD, touch controls, combat, driving,
// customization places, roleplay systems, the multiplayer glue). A subsystem is a node the root
// owns as its child; the root calls setup() once, in install order, after the world streamer,
// the player and the water exist, so a subsystem may look up any subsystem installed before it
// (GameRoot::subsystem<T>()). Main thread only.
namespace vel {

class GameRoot;

class GameSubsystem {
  public:
    virtual ~GameSubsystem() = default;

    // When the world-ready hand-off reaches this subsystem. The multiplayer glue must hear it
    // first and even in debug shot mode (from then on the session sends the player's state);
    // the places and the roleplay systems open menus and panels, which a capture must not show.
    enum class HandOff { None, Always, Play };
    virtual HandOff hand_off() const { return HandOff::None; }

    // Start-up, once. The root, its world streamer, player and water are ready to use.
    virtual void setup(GameRoot& root) = 0;
    // The first ring is loaded, the spawn is grounded and the player's controls are on.
    // Called for HandOff::Always subsystems first, then HandOff::Play ones (outside debug shot
    // mode), each group in install order.
    virtual void world_ready() {}
    // A capture run (screenshots, debug shot mode) hides every overlay from here on.
    virtual void hide_for_capture() {}
};

}  // namespace vel
