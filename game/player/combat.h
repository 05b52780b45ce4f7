#pragma once
// Combat: every frame it reads the trigger (the touch shoot button, the screenshot series, or
// the left mouse button while the pointer is captured), fires the wheel's current weapon by
// casting rays from the camera, spends and reloads the ammunition in the wheel's live record,
// and shows impact sparks, a muzzle flash, recoil and the HUD's hit marker. Shooting is local.
//
// The game root installs it after the HUD and gives it the player, the HUD (through the small
// CombatHud interface) and the wheel; it does nothing until the player and the wheel are
// known, and nothing while the player's "driving" metadata is true (the car suspends it).
// Objects that take damage carry a BodyUser with id DAMAGEABLE_USER and ptr a Damageable.
// Main thread only.
#include <array>
#include <random>

#include "engine/render/render_nodes.h"
#include "game/core/game_subsystem.h"
#include "game/player/weapons.h"

namespace vel {

class Player;
class PhysicsWorld;
class WeaponWheel;
class MeshInstance3D;
class OmniLight3D;
class Combat;
class TouchControls;

// What combat asks of the HUD: the hit marker, a redraw of the weapon card, the wheel it
// hosts, and where to tell the HUD which combat object reports reloads.
class CombatHud {
  public:
    virtual ~CombatHud() = default;
    virtual void show_hit() = 0;
    virtual void _refresh_weapon() = 0;
    virtual WeaponWheel* weapon_wheel() = 0;
    virtual void set_combat(Combat* combat) = 0;
};

class Damageable {
  public:
    virtual ~Damageable() = default;
    virtual void take_damage(float amount, const glm::vec3& position) = 0;
};
inline constexpr uint64_t DAMAGEABLE_USER = 0x44414d41474542ull;  // BodyUser::id of a Damageable

class Combat : public Node3D, public GameSubsystem {
  public:
    static constexpr float RELOAD_TIME = 1.2f;
    static constexpr int SPARKS = 12;
    static constexpr float SPARK_LIFE = 0.12f;
    static constexpr float FLASH_TIME = 0.05f;
    static constexpr float FLASH_ENERGY = 2.5f;
    static constexpr float DAMAGE = 10.0f;

    Combat();

    // Start-up: the player, the HUD and its wheel, the physics world (all borrowed).
    void setup(Player* player, CombatHud* hud, WeaponWheel* wheel, PhysicsWorld* physics);
    void setup(GameContext& game) override;

    // The trigger held by the touch shoot button or a development run (the mouse is read here).
    void set_trigger(bool held) { trigger_ = held; }
    bool trigger() const { return trigger_; }
    void toggle_aim();
    bool is_reloading() const { return reload_timer_ > 0; }
    void cancel_reload() { reload_timer_ = 0; }
    // Fires one shot of w now (no checks of trigger or cooldown): the screenshot series and
    // tests use the per-frame path; this is that path's shooting step.
    void fire(WeaponRecord& w);
    void start_reload(WeaponRecord& w);

    void process(double dt) override;
    void hide_for_capture() override {}

    // State for the HUD, tests and captures.
    float cooldown() const { return cooldown_; }
    float flash_energy() const;
    int live_sparks() const;
    MeshInstance3D* spark(int i) const { return sparks_[size_t(i)].mesh; }
    uint64_t shots_fired() const { return shots_; }
    // The random source of the spread and the recoil (tests seed it).
    std::mt19937& random() { return rng_; }
    // Where the last rays went (unit directions), for checking the spread.
    const std::vector<glm::vec3>& last_directions() const { return last_dirs_; }

  private:
    bool trigger_ = false;
    bool _suspended() const;
    void _finish_reload();
    void _fill_action(const WeaponRecord& w);
    void _place_spark(const glm::vec3& point, const glm::vec3& normal);

    Player* player_ = nullptr;
    CombatHud* hud_ = nullptr;
    WeaponWheel* wheel_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
    float cooldown_ = 0;
    float reload_timer_ = 0;
    bool prev_held_ = false;
    bool prev_right_ = false;
    float flash_timer_ = 0;
    float punch_timer_ = 0;  // seconds left of the fist's swing (its "rate")
    float punch_time_ = 0;
    float punch_side_ = -1;  // the last blow's arm (> 0 right); blows alternate
    bool fired_now_ = false;
    OmniLight3D* flash_ = nullptr;
    struct Spark {
        MeshInstance3D* mesh = nullptr;
        float life = 0;
        bool fresh = false;  // placed this frame: not aged before it was drawn
    };
    std::array<Spark, SPARKS> sparks_{};
    int next_spark_ = 0;
    uint64_t shots_ = 0;
    std::mt19937 rng_{0x5eed};
    std::vector<glm::vec3> last_dirs_;
};

}  // namespace vel
