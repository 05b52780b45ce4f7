/*
 * Turns trigger and aim input into shots, reloads, punches and their effects. Once setup() has
 * supplied a player and a weapon wheel, process() works through the frame in a fixed order: input,
 * cooldown and reload, then fire(), then the figure's action record, then the fading flash and
 * sparks. Ammunition lives in the wheel's WeaponRecord, which fire() and _finish_reload() change,
 * while the timers and the spark pool are kept here. While the player drives, process() returns at
 * once and its timers stand still.
 */
#include "game/player/combat.h"

#include <algorithm>
#include <utility>

#include <glm/geometric.hpp>

#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "game/player/placeholder_figure.h"
#include "game/player/player.h"
#include "game/player/touch_controls.h"
#include "game/player/weapon_wheel.h"

namespace vel {

namespace {

constexpr float RECOIL_SENS = 0.0022f;
constexpr float RECOIL_AUTO = -14.0f, RECOIL_SEMI = -26.0f, RECOIL_TURN = 6.0f;

float uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

}  // namespace

Combat::Combat() : Node3D("Combat") {
    flash_ = emplace<OmniLight3D>("MuzzleFlash");
    flash_->color = {1.0f, 0.78f, 0.45f};
    flash_->range = 6.0f;
    flash_->energy = 0.0f;
    StandardMaterialParams p;
    p.albedo = {1.0f, 0.85f, 0.5f, 1.0f};
    p.unshaded = true;
    // The height is twice the radius, so the capsule is a sphere. The sparks share it and are
    // hidden and reused, not created while firing.
    const MeshRef sphere = make_capsule_mesh(0.06f, 0.12f, make_standard_material(p), 6, 2);
    for (int i = 0; i < SPARKS; ++i) {
        auto* m = emplace<MeshInstance3D>("Spark" + std::to_string(i));
        m->mesh = sphere;
        m->set_visible(false);
        sparks_[size_t(i)].mesh = m;
    }
}

void Combat::setup(Player* player, CombatHud* hud, WeaponWheel* wheel, PhysicsWorld* physics) {
    player_ = player;
    hud_ = hud;
    wheel_ = wheel;
    physics_ = physics;
    // Any weapon change cancels a running reload: its rounds stay in the reserve.
    if (wheel_) wheel_->weapon_selected.connect([this](int) { cancel_reload(); });
}

void Combat::setup(GameContext& game) {
    CombatHud* hud = game.subsystem<CombatHud>();
    setup(game.player(), hud, hud ? hud->weapon_wheel() : nullptr, &game.physics());
    if (hud) hud->set_combat(this);
    if (auto* touch = game.subsystem<TouchLayer>()) touch->controls()->set_combat(this);
}

void Combat::toggle_aim() {
    if (player_) player_->aiming = !player_->aiming;
}

bool Combat::_suspended() const {
    return player_ && player_->driving();
}

float Combat::flash_energy() const {
    return flash_->energy;
}

int Combat::live_sparks() const {
    return int(
        std::count_if(sparks_.begin(), sparks_.end(), [](const Spark& s) { return s.life > 0; }));
}

void Combat::process(double dt_d) {
    if (!player_ || !wheel_ || _suspended()) return;
    const float dt = float(dt_d);
    Input& in = Input::get();
    const bool desktop = !player_->automated && in.mouse_mode() == MouseMode::Captured;
    bool left = false;
    if (desktop) {
        left = in.is_mouse_button_pressed(MouseButton::Left);
        const bool right = in.is_mouse_button_pressed(MouseButton::Right);
        // Only a change of the button sets the aim, so a state chosen by toggle_aim() is not
        // overwritten every frame.
        if (right != prev_right_) player_->aiming = right;
        prev_right_ = right;
    }
    cooldown_ = std::max(0.0f, cooldown_ - dt);
    // The reload finishes before the trigger is looked at, so a held automatic weapon can fire in
    // the same frame.
    if (reload_timer_ > 0) {
        reload_timer_ -= dt;
        if (reload_timer_ <= 0) {
            reload_timer_ = 0;
            _finish_reload();
        }
    }
    // The press is remembered even while the wheel holds the trigger back, so closing the
    // wheel with the trigger still down fires a semi-automatic weapon only after a new press.
    const bool pressed = trigger_ || left;
    const bool held = pressed && !wheel_->is_open();
    WeaponRecord& w = wheel_->weapon();
    if (held && cooldown_ <= 0 && !is_reloading() && (w.automatic || !prev_held_)) fire(w);
    prev_held_ = pressed;
    punch_timer_ = std::max(0.0f, punch_timer_ - dt);
    _fill_action(wheel_->weapon());

    // What this frame's shot lit is drawn at least once, however long the frame was.
    if (!fired_now_) flash_timer_ = std::max(0.0f, flash_timer_ - dt);
    flash_->energy = flash_timer_ > 0 ? FLASH_ENERGY : 0.0f;
    fired_now_ = false;
    for (Spark& s : sparks_) {
        if (s.life <= 0) continue;
        // A new spark is not aged in its first frame, so a long frame cannot hide it before it has
        // been drawn.
        if (std::exchange(s.fresh, false)) continue;
        s.life -= dt;
        if (s.life <= 0) {
            s.mesh->set_visible(false);
            continue;
        }
        Transform3D t = s.mesh->transform();
        // The size follows the life left, half size at half life. The floor of 0.05 keeps the
        // matrix from shrinking to nearly zero.
        t.basis = glm::mat3(std::max(0.05f, s.life / SPARK_LIFE));
        s.mesh->set_transform(t);
    }
}

void Combat::fire(WeaponRecord& w) {
    if (!player_ || !player_->camera) return;
    const bool melee = w.is_melee();
    if (!melee) {
        // An empty clip sets no cooldown and counts as no shot; it only asks for a reload.
        if (w.clip <= 0) {
            start_reload(w);
            return;
        }
        --w.clip;
    }
    ++shots_;
    cooldown_ = w.rate;
    const Transform3D cam = player_->camera->global_transform();
    const glm::vec3 origin = cam.origin;
    const glm::vec3 forward = glm::normalize(-cam.basis[2]);
    const glm::vec3 right = glm::normalize(cam.basis[0]);
    const glm::vec3 up = glm::normalize(cam.basis[1]);
    // Rays start level with the player, so nothing between the camera and the player is hit.
    const float skip = std::max(0.0f, glm::dot(player_->global_position() - origin, forward));
    // The weapon's range counts from the player and not from the camera: with the camera 4 units
    // behind and a range of 50, the ray runs from 4 to 54.
    const float reach = w.range + skip;
    const float s = player_->aiming ? w.spread * 0.5f : w.spread;
    const BodyId own[] = {player_->body_id()};
    bool any_hit = false;
    last_dirs_.clear();
    // A pellet count of 0 still casts one ray. Each pellet gets its own random sideways and upward
    // offset within s, and each one that strikes a damageable target deals the full DAMAGE.
    for (int i = 0; i < std::max(1, w.pellets); ++i) {
        glm::vec3 dir = forward;
        if (s > 0)
            dir =
                glm::normalize(forward + right * uniform(rng_, -s, s) + up * uniform(rng_, -s, s));
        last_dirs_.push_back(dir);
        if (!physics_) continue;
        const std::optional<RayHit> hit = physics_->ray_cast(
            origin + dir * skip, origin + dir * reach, QueryFilter(ALL_LAYERS, own));
        if (!hit) continue;
        any_hit = true;
        _place_spark(hit->point, hit->normal);
        // The id must be checked before the cast: a void pointer carries no type, so whoever sets
        // DAMAGEABLE_USER must store a Damageable pointer beside it.
        if (hit->user.id == DAMAGEABLE_USER && hit->user.ptr) {
            static_cast<Damageable*>(hit->user.ptr)->take_damage(DAMAGE, hit->point);
            if (hud_) hud_->show_hit();
        }
    }
    if (!melee) {
        // At the muzzle of the weapon drawn in the hands; a figure without one flashes before
        // the chest.
        std::optional<glm::vec3> muzzle;
        if (player_->character) muzzle = player_->character->muzzle_position();
        flash_->set_position(muzzle ? *muzzle + forward * 0.05f
                                    : player_->global_position() + glm::vec3(0, 1.35f, 0) +
                                          forward * 0.7f);
        flash_timer_ = FLASH_TIME;
        fired_now_ = true;
        flash_->energy = FLASH_ENERGY;
        player_->add_look(uniform(rng_, -RECOIL_TURN, RECOIL_TURN),
                          w.automatic ? RECOIL_AUTO : RECOIL_SEMI, RECOIL_SENS);
        if (w.clip == 0) start_reload(w);
    } else {
        // One swing per blow, lasting until the next may land; the arms take turns.
        punch_time_ = punch_timer_ = std::max(w.rate, 0.05f);
        punch_side_ = -punch_side_;
        if (any_hit && hud_) hud_->show_hit();
    }
    if (hud_) hud_->_refresh_weapon();
}

void Combat::_fill_action(const WeaponRecord& w) {
    // The figure's weapon, reload and punch; the player adds its aim stance.
    CharacterAction& a = player_->character_action;
    a.weapon_id = std::string(w.id);
    a.reload = is_reloading() ? std::clamp(1.0f - reload_timer_ / RELOAD_TIME, 0.0f, 1.0f) : 0.0f;
    const bool punching = w.is_melee() && punch_timer_ > 0;
    // Progress of the swing from 0 to 1: with 0.3 s left of 0.5 s it is 0.4.
    a.punch = punching ? 1.0f - punch_timer_ / punch_time_ : 0.0f;
    a.punch_side = punch_side_;
    a.flash = flash_timer_ > 0;
    a.aim = player_->aiming ? 1.0f : 0.0f;
    a.aim_pitch = player_->camera_pitch;
}

void Combat::start_reload(WeaponRecord& w) {
    // A call during a reload does not restart it. The rounds move only when the timer ends, so a
    // cancelled reload costs none.
    if (is_reloading() || w.is_melee() || w.reserve <= 0 || w.clip >= w.mag) return;
    reload_timer_ = RELOAD_TIME;
    if (hud_) hud_->_refresh_weapon();
}

void Combat::_finish_reload() {
    // The weapon in hand is still the one the reload began with, because selecting another cancels
    // the reload.
    WeaponRecord& w = wheel_->weapon();
    if (w.is_melee()) return;
    // With 12 of 30 rounds in the clip and 10 in reserve, min(18, 10) moves 10, leaving 22 in the
    // clip and an empty reserve.
    const int moved = std::min(w.mag - w.clip, w.reserve);
    if (moved > 0) {
        w.clip += moved;
        w.reserve -= moved;
    }
    if (hud_) hud_->_refresh_weapon();
}

void Combat::_place_spark(const glm::vec3& point, const glm::vec3& normal) {
    // The pool is a ring, so when every spark is alive the oldest gives way.
    Spark& s = sparks_[size_t(next_spark_)];
    next_spark_ = (next_spark_ + 1) % SPARKS;
    s.life = SPARK_LIFE;
    s.fresh = true;
    // Restores the full size that the previous use shrank, and lifts the centre off the surface
    // along its normal.
    s.mesh->set_transform(Transform3D(glm::mat3(1.0f), point + normal * 0.03f));
    s.mesh->set_visible(true);
}

}  // namespace vel
