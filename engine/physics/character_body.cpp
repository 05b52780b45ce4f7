#include "engine/physics/character_body.h"

#include <algorithm>
#include <cmath>

namespace vel {

namespace {

constexpr glm::vec3 UP{0.0f, 1.0f, 0.0f};

glm::vec3 slide(const glm::vec3& v, const glm::vec3& n) {
    return v - n * glm::dot(v, n);
}

}  // namespace

CharacterBody::CharacterBody(PhysicsWorld& world, const CharacterSettings& settings,
                             const glm::vec3& position)
    : world_(world), settings_(settings), position_(position) {
    settings_.max_slides = std::max(settings_.max_slides, 1);
    settings_.safe_margin = std::max(settings_.safe_margin, 1e-4f);
    capsule_ = CollisionShape::capsule(settings_.radius, settings_.height);
    settings_.height = std::max(settings_.height, 2.0f * settings_.radius);
    set_floor_max_angle(settings_.floor_max_angle);
    body_ =
        world_.add_kinematic_body(capsule_, Transform3D(position_ + UP * (settings_.height * 0.5f)),
                                  settings_.layer, settings_.mask, settings_.user);
}

CharacterBody::~CharacterBody() {
    world_.remove_body(body_);
}

void CharacterBody::set_floor_max_angle(float radians) {
    settings_.floor_max_angle = std::clamp(radians, 0.0f, 1.5707f);
    cos_floor_ = std::cos(settings_.floor_max_angle);
}

void CharacterBody::set_layer(uint32_t layer, uint32_t mask) {
    settings_.layer = layer;
    settings_.mask = mask;
    world_.set_body_layer(body_, layer, mask);
}

void CharacterBody::set_position(const glm::vec3& p) {
    position_ = p;
    on_floor_ = on_wall_ = on_ceiling_ = false;
    check_overlap_ = true;
    sync_body();
}

void CharacterBody::sync_body() {
    world_.set_body_transform(body_, Transform3D(position_ + UP * (settings_.height * 0.5f)));
}

std::optional<MoveHit> CharacterBody::test_move(const Transform3D& from,
                                                const glm::vec3& motion) const {
    float len = glm::length(motion);
    if (len < 1e-7f) return std::nullopt;
    Transform3D centre = from;
    centre.origin += from.basis * (UP * (settings_.height * 0.5f));
    const BodyId self[] = {body_};
    auto hit = world_.shape_cast(*capsule_, centre, motion, {settings_.mask, self});
    if (!hit) return std::nullopt;
    MoveHit m;
    // Stop the margin short along the motion, so the next sweep starts clear of the surface.
    float safe = std::max(0.0f, hit->fraction * len - settings_.safe_margin);
    m.fraction = safe / len;
    m.travel = motion * m.fraction;
    m.remainder = motion - m.travel;
    m.normal = hit->normal;
    m.point = hit->point;
    m.body = hit->body;
    m.user = hit->user;
    return m;
}

// Overlaps only arise when the character is placed somewhere, when something moves into it,
// or when a body appears around it (then its sweeps start blocked). The full contact test is
// the costly part of a step, so it runs only in those cases.
bool CharacterBody::needs_recovery() const {
    if (check_overlap_) return true;
    glm::vec3 half(settings_.radius + settings_.safe_margin,
                   settings_.height * 0.5f + settings_.safe_margin,
                   settings_.radius + settings_.safe_margin);
    glm::vec3 centre = position_ + UP * (settings_.height * 0.5f);
    const BodyId self[] = {body_};
    for (BodyId id : world_.bodies_in_box(centre - half, centre + half, {settings_.mask, self}))
        if (!world_.is_static(id)) return true;
    return false;
}

void CharacterBody::recover_from_penetration() {
    const BodyId self[] = {body_};
    for (int i = 0; i < 4; ++i) {
        auto found =
            world_.penetrations(*capsule_, Transform3D(position_ + UP * (settings_.height * 0.5f)),
                                {settings_.mask, self});
        const PhysicsWorld::Penetration* deepest = nullptr;
        for (const auto& p : found)
            if (p.depth > 1e-3f && (!deepest || p.depth > deepest->depth)) deepest = &p;
        if (!deepest) return;
        position_ += deepest->normal * (deepest->depth + settings_.safe_margin * 0.5f);
    }
}

void CharacterBody::move_and_slide(float dt) {
    if (needs_recovery()) recover_from_penetration();
    check_overlap_ = false;
    const bool was_on_floor = on_floor_;
    const bool moving_up = glm::dot(velocity, UP) > 1e-3f;
    on_floor_ = on_wall_ = on_ceiling_ = false;

    glm::vec3 motion = velocity * dt;
    // Standing on a floor, downward speed (gravity applied regardless) does not push the
    // character into the ground or down a slope: the snap below follows the ground instead.
    if (was_on_floor && !moving_up) motion -= UP * std::min(0.0f, glm::dot(motion, UP));

    for (int i = 0; i < settings_.max_slides; ++i) {
        if (glm::dot(motion, motion) < 1e-12f) break;
        auto hit = test_move(position_, motion);
        if (!hit) {
            position_ += motion;
            break;
        }
        position_ += hit->travel;
        if (hit->fraction <= 0.0f) check_overlap_ = true;  // blocked from the start
        glm::vec3 n = hit->normal;
        glm::vec3 rest = hit->remainder;
        if (is_floor(n)) {
            on_floor_ = true;
            floor_normal_ = n;
            rest -= UP * std::min(0.0f, glm::dot(rest, UP));
            rest = slide(rest, n);
            velocity -= UP * std::min(0.0f, glm::dot(velocity, UP));
        } else if (is_ceiling(n)) {
            on_ceiling_ = true;
            rest = slide(rest, n);
            velocity -= UP * std::max(0.0f, glm::dot(velocity, UP));
        } else {
            on_wall_ = true;
            wall_normal_ = n;
            glm::vec3 wn = n;
            // Grounded, a steep surface is a wall: slide along it horizontally so it can be
            // neither climbed nor used to push the character down.
            if ((was_on_floor || on_floor_) && !moving_up) {
                glm::vec3 h = n - UP * n.y;
                if (glm::dot(h, h) > 1e-8f) wn = glm::normalize(h);
            }
            rest = slide(rest, wn);
            float vn = glm::dot(velocity, wn);
            if (vn < 0.0f) velocity -= wn * vn;
        }
        motion = rest;
    }

    if (!on_floor_ && was_on_floor && !moving_up && settings_.floor_snap_length > 0.0f) {
        auto hit = test_move(position_, -UP * settings_.floor_snap_length);
        if (hit && is_floor(hit->normal)) {
            position_ += hit->travel;
            on_floor_ = true;
            floor_normal_ = hit->normal;
            velocity -= UP * std::min(0.0f, glm::dot(velocity, UP));
        }
    }
    sync_body();
}

}  // namespace vel
