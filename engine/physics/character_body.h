#pragma once
// A kinematic character: an upright capsule moved by convex sweeps against the world.
//
// The body's origin is at the feet; the capsule's centre is half its height above it. Each
// move_and_slide(dt) moves by velocity x dt, sliding along what it hits for a few iterations:
//   - surfaces within floor_max_angle of up are floors: the character stands on them, walks up
//     and down them without sliding back, and downward speed stops there;
//   - steeper surfaces are walls: while grounded the character slides along them horizontally
//     and never climbs them; in the air it slides along the true surface (down steep slopes,
//     along walls while falling, never sticking);
//   - surfaces facing down are ceilings: upward speed stops there.
// After the move, a character that was on the floor and is not moving up follows the ground
// down by up to floor_snap_length (steps down, slopes, kerbs). Steps up are not climbed by the
// slide itself: callers implement their own step logic with test_move.
//
// The character keeps a small gap (safe_margin) from every surface, which keeps standing still
// free of jitter and sweeps free of false hits. It also owns a kinematic body in the world on
// `layer`, so rays and other bodies see it; its own queries always exclude that body.
//
// Main thread only. The world must outlive the character.
#include <optional>

#include "engine/physics/physics_world.h"

namespace vel {

struct CharacterSettings {
    float radius = 0.34f;
    float height = 1.8f;                // full capsule height, rounded ends included
    float floor_max_angle = 0.785398f;  // radians (45 degrees)
    float floor_snap_length = 0.1f;
    int max_slides = 4;
    float safe_margin = 0.01f;
    // Apart from the default layer, so that default queries (a camera arm) pass the body.
    uint32_t layer = LAYER_DEFAULT << 1;
    uint32_t mask = LAYER_DEFAULT;
    BodyUser user;
};

// Result of a test move that hit something.
struct MoveHit {
    float fraction = 0.0f;      // of the motion that can be travelled safely
    glm::vec3 travel{0.0f};     // motion x fraction
    glm::vec3 remainder{0.0f};  // motion - travel
    glm::vec3 normal{0.0f};     // of the surface hit, facing the character
    glm::vec3 point{0.0f};
    BodyId body;
    BodyUser user;
};

class CharacterBody {
  public:
    CharacterBody(PhysicsWorld& world, const CharacterSettings& settings = {},
                  const glm::vec3& position = glm::vec3(0.0f));
    ~CharacterBody();
    CharacterBody(const CharacterBody&) = delete;
    CharacterBody& operator=(const CharacterBody&) = delete;

    glm::vec3 velocity{0.0f};

    glm::vec3 position() const { return position_; }
    // Teleports; the floor state is cleared (the next move finds it again).
    void set_position(const glm::vec3& p);

    void move_and_slide(float dt);

    bool is_on_floor() const { return on_floor_; }
    bool is_on_wall() const { return on_wall_; }
    bool is_on_ceiling() const { return on_ceiling_; }
    glm::vec3 floor_normal() const { return floor_normal_; }
    glm::vec3 wall_normal() const { return wall_normal_; }

    // Sweeps the capsule as if the body stood at `from` (feet origin; its basis turns the
    // capsule) by `motion`. None when the motion is free; else how far it gets, keeping the
    // safe margin, and what it touches. Changes nothing.
    std::optional<MoveHit> test_move(const Transform3D& from, const glm::vec3& motion) const;
    std::optional<MoveHit> test_move(const glm::vec3& from, const glm::vec3& motion) const {
        return test_move(Transform3D(from), motion);
    }

    const CharacterSettings& settings() const { return settings_; }
    void set_floor_max_angle(float radians);
    void set_floor_snap_length(float length) { settings_.floor_snap_length = length; }
    // Layer 0 takes the body out of every query and collision (seated in a car).
    void set_layer(uint32_t layer, uint32_t mask);
    BodyId body() const { return body_; }

  private:
    bool is_floor(const glm::vec3& n) const { return n.y >= cos_floor_ - 1e-4f; }
    bool is_ceiling(const glm::vec3& n) const { return -n.y >= cos_floor_ - 1e-4f; }
    bool needs_recovery() const;
    void recover_from_penetration();
    void sync_body();

    PhysicsWorld& world_;
    CharacterSettings settings_;
    ShapeRef capsule_;
    BodyId body_;
    glm::vec3 position_{0.0f};
    float cos_floor_ = 0.7071f;
    bool on_floor_ = false, on_wall_ = false, on_ceiling_ = false;
    bool check_overlap_ = true;  // run the overlap recovery at the next move
    glm::vec3 floor_normal_{0.0f, 1.0f, 0.0f};
    glm::vec3 wall_normal_{0.0f};
};

}  // namespace vel
