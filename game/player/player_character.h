#pragma once
// What the player needs of the dressed character it shows under its `visual` node. The
// characters module implements it; the game root hands the player a factory for it. Without a
// factory (or while no look could be built) the player keeps its placeholder figure.
//
// Main thread only. The player owns the node once created (it is a child of `visual`).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/json.h"
#include "engine/core/node3d.h"

namespace vel {

// What the figure shows of combat. Inert by default; combat fills the player's copy (the weapon
// in hand, reload and punch progress) and the player adds its aim stance each frame.
struct CharacterAction {
    std::string weapon_id = "fist";  // "fist" holds nothing, "pistol" a handgun, others long guns
    float aim = 0.0f;                // 0..1
    float aim_pitch = 0.0f;          // radians, positive up
    float reload = 0.0f;             // 0..1 progress, 0 when not reloading
    float punch = 0.0f;              // 0..1 progress, 0 when not punching
    float punch_side = 1.0f;         // > 0 right arm
    bool flash = false;              // a shot's muzzle flash shows
};

class PlayerCharacter : public Node3D {
  public:
    using Node3D::Node3D;
    // Builds the dressed model for the look; false when it cannot (nothing changes then).
    virtual bool set_look(const Json& look) = 0;
    // The look as the character normalised it (what is really shown).
    virtual Json normalized_look() const = 0;
    // Once per frame: frame time, horizontal speed in m/s, and the body's state.
    virtual void animate(double dt, float horizontal_speed, bool on_floor, bool swimming) = 0;
    // The combat pose for the next frames.
    virtual void set_action(const CharacterAction&) {}
    // Where the held weapon's muzzle is now, in world space; none while no weapon is drawn.
    virtual std::optional<glm::vec3> muzzle_position() const { return std::nullopt; }
    // The seated pose (in a car) or back on foot.
    virtual void set_seated(bool) {}
    // The foot carrying the weight (0 left, 1 right), -1 for none or when not animated.
    virtual int planted_foot() const { return -1; }
};

using PlayerCharacterFactory = std::function<std::unique_ptr<PlayerCharacter>()>;

}  // namespace vel
