/*
 * Keeps one avatar node tree for each other player of the session and moves it towards the last
 * reported state. On a new snapshot serial, process() copies the targets from net_.others into the
 * avatars, making and removing avatars as needed; the gliding, bobbing and turning then run every
 * frame. Looks come separately, by signal or when an avatar is made, and replace the placeholder
 * with a dressed character. avatars_ holds raw pointers into the node tree, so an entry and its
 * root must go together, as in _remove().
 */
#include "game/net/remote_players.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/os/paths.h"
#include "engine/render/material.h"
#include "engine/render/render_nodes.h"
#include "engine/ui/font.h"
#include "engine/ui/label_3d.h"
#include "game/core/asset_path.h"
#include "game/net/net.h"
#include "game/player/placeholder_figure.h"

namespace vel {

namespace {

constexpr float PI = 3.14159265358979f;

const glm::vec3 SHIRTS[8] = {{0.62f, 0.12f, 0.12f}, {0.12f, 0.35f, 0.62f}, {0.15f, 0.45f, 0.22f},
                             {0.55f, 0.45f, 0.12f}, {0.35f, 0.18f, 0.5f},  {0.85f, 0.85f, 0.82f},
                             {0.08f, 0.08f, 0.09f}, {0.6f, 0.3f, 0.1f}};
const glm::vec3 SKINS[4] = {
    {0.85f, 0.66f, 0.52f}, {0.72f, 0.55f, 0.42f}, {0.52f, 0.36f, 0.25f}, {0.36f, 0.24f, 0.16f}};
const glm::vec3 CAR_PAINTS[4] = {
    {0.62f, 0.05f, 0.06f}, {0.9f, 0.9f, 0.88f}, {0.08f, 0.2f, 0.5f}, {0.85f, 0.65f, 0.1f}};

// One material per colour, shared by every avatar; the meshes too.
struct FigureParts {
    std::map<int, MeshRef> bodies, heads;
    FontRef font;
    bool font_tried = false;
};
FigureParts& parts() {
    static FigureParts p;
    return p;
}

MaterialRef colour_material(const glm::vec3& c) {
    StandardMaterialParams m;
    m.albedo = {c.r, c.g, c.b, 1.0f};
    m.roughness = 0.8f;
    return make_standard_material(m);
}

// The first call for a key builds the mesh, and later calls return that one whatever colour or
// size they pass, so a key must go with the same values each time.
MeshRef shared_mesh(std::map<int, MeshRef>& cache, int key, const glm::vec3& colour, float radius,
                    float height) {
    auto& m = cache[key];
    if (!m) m = make_capsule_mesh(radius, height, colour_material(colour));
    return m;
}

FontRef tag_font() {
    FigureParts& p = parts();
    // A failed load is remembered as well, so a missing font file is not tried again for every new
    // avatar.
    if (!p.font_tried) {
        p.font_tried = true;
        p.font = Font::load_first({os::res_dir() + "ui/body_font.ttf"});
    }
    return p.font;
}

// Signed turn between two headings, at most half a turn. fmod leaves less than a full turn either
// way, so one correction is enough: from 3.0 to -3.0 gives -6.0, which becomes about 0.28, the
// short way round.
float shorter_arc(float from, float to) {
    float d = std::fmod(to - from, 2.0f * PI);
    if (d > PI) d -= 2.0f * PI;
    if (d < -PI) d += 2.0f * PI;
    return d;
}

}  // namespace

glm::vec3 RemotePlayers::shirt_colour(uint16_t id) {
    return SHIRTS[id % 8];
}
// Dividing by 8 first changes the skin only after a full round of shirts, which gives 32 pairs: id
// 13 gets shirt 5 and skin 1.
glm::vec3 RemotePlayers::skin_colour(uint16_t id) {
    return SKINS[(id / 8) % 4];
}
glm::vec3 RemotePlayers::car_paint(uint16_t id) {
    return CAR_PAINTS[id % 4];
}

std::string RemotePlayers::tag_text(const std::string* name, uint16_t id) {
    std::string shown = name ? *name : "?";
    for (char& c : shown)
        if (c == '_') c = ' ';
    return shown + " (" + std::to_string(id) + ")";
}

RemotePlayers::RemotePlayers(NetSession& net) : Node3D("RemotePlayers"), net_(net) {
    left_conn_ = net_.player_left.connect([this](uint16_t id) { _remove(id); });
    // A look for a player without an avatar needs nothing here, since _make() applies the stored
    // look when the avatar appears.
    look_conn_ = net_.look_changed.connect([this](uint16_t id) {
        auto it = avatars_.find(id);
        if (it != avatars_.end()) _apply_look(id, it->second);
    });
}

RemotePlayers::~RemotePlayers() {
    net_.player_left.disconnect(left_conn_);
    net_.look_changed.disconnect(look_conn_);
}

RemotePlayers::Avatar& RemotePlayers::_make(uint16_t id) {
    Avatar& a = avatars_[id];
    a.root = emplace<Node3D>("Avatar" + std::to_string(id));
    a.body = a.root->emplace<Node3D>("Body");
    a.placeholder = a.body->emplace<Node3D>("Placeholder");
    auto* torso = a.placeholder->emplace<MeshInstance3D>("PlaceholderBody");
    torso->mesh = shared_mesh(parts().bodies, id % 8, shirt_colour(id), 0.32f, 1.25f);
    torso->set_position({0.0f, 0.78f, 0.0f});
    auto* head = a.placeholder->emplace<MeshInstance3D>("PlaceholderHead");
    head->mesh = shared_mesh(parts().heads, (id / 8) % 4, skin_colour(id), 0.2f, 0.4f);
    head->set_position({0.0f, 1.62f, 0.0f});

    auto it = net_.names.find(id);
    a.tag = a.root->emplace<Label3D>(tag_text(it == net_.names.end() ? nullptr : &it->second, id),
                                     "Tag");
    TextImageStyle style;
    style.size = 40;
    style.outline = 10;
    style.color = COLOR_WHITE;
    style.outline_color = {0, 0, 0, 0.8f};
    a.tag->set_style(style);
    a.tag->font = tag_font();
    a.tag->metres_per_pixel = 0.0035f;
    a.tag->visible_distance = TAG_RANGE;
    a.tag->near_distance = TAG_NEAR;
    a.tag->set_position({0.0f, TAG_HEIGHT, 0.0f});

    // Random starting phase between 0 and 2 pi from the top 24 bits of the generator, so that
    // avatars do not bob in step.
    rng_ = rng_ * 1664525u + 1013904223u;
    a.phase = float(rng_ >> 8) / float(1u << 24) * 2.0f * PI;
    _apply_look(id, a);
    return a;
}

void RemotePlayers::_apply_look(uint16_t id, Avatar& a) {
    auto it = net_.looks.find(id);
    if (it == net_.looks.end()) return;
    // The body is built once and reused for later looks. Its node passes to a.body, while
    // a.character keeps the object that drives it.
    if (!a.character && body_factory) {
        a.character = body_factory();
        if (a.character) {
            std::unique_ptr<Node3D> node = a.character->take_node();
            if (node) a.body->add(std::move(node));
        }
    }
    // Until set_look() succeeds the placeholder is left as it was. The weapon is passed on here
    // because it may have been reported before the body existed.
    if (a.character && a.character->set_look(it->second)) {
        a.character->set_weapon(a.weapon);
        a.placeholder->set_visible(false);
        a.character->set_visible(!a.car);
    }
}

void RemotePlayers::_set_driving(uint16_t id, Avatar& a, bool driving) {
    // a.car doubles as the driving flag, so a car is built once per change of state and not per
    // frame.
    if (driving == (a.car != nullptr)) return;
    const bool built = a.character && !a.placeholder->visible();
    a.placeholder->set_visible(!driving && !built);
    if (driving) {
        if (car_factory) {
            AvatarCar car = car_factory(car_paint(id));
            if (car.node) {
                a.car = a.body->add(std::move(car.node));
                // As a child of the body the car shares its position and heading, turned half a
                // turn against it, with its origin raised by ground_drop.
                a.car->set_transform(Transform3D::from_yaw(PI, {0.0f, car.ground_drop, 0.0f}));
            }
        }
        // Without a car model the avatar still counts as driving: an empty holder.
        if (!a.car) a.car = a.body->emplace<Node3D>("NoCar");
        a.tag->set_position({0.0f, TAG_HEIGHT_DRIVING, 0.0f});
    } else {
        a.body->remove_child(a.car);
        a.car = nullptr;
        a.tag->set_position({0.0f, TAG_HEIGHT, 0.0f});
    }
}

void RemotePlayers::_remove(uint16_t id) {
    auto it = avatars_.find(id);
    if (it == avatars_.end()) return;
    // The root pointer is taken before erase() destroys the entry, and the character is released
    // before its nodes leave the tree.
    Node3D* root = it->second.root;
    it->second.character.reset();
    avatars_.erase(it);
    remove_child(root);
}

void RemotePlayers::process(double dt) {
    if (!net_.is_online()) {
        while (!avatars_.empty())
            _remove(avatars_.begin()->first);
        return;
    }
    if (net_.snapshot_serial != serial_seen_) {
        serial_seen_ = net_.snapshot_serial;
        for (const auto& [id, o] : net_.others) {
            if (id == net_.my_id) continue;
            auto it = avatars_.find(id);
            Avatar& a = it == avatars_.end() ? _make(id) : it->second;
            a.pos = o.position;
            a.yaw = o.yaw;
            a.anim = o.anim;
            if (a.character && o.weapon != a.weapon) a.character->set_weapon(o.weapon);
            a.weapon = o.weapon;
            // A new avatar starts at its reported place instead of gliding in from the origin.
            if (a.fresh) {
                a.fresh = false;
                a.root->set_position(a.pos);
                a.body->set_transform(Transform3D::from_yaw(a.yaw));
            }
        }
        for (auto it = avatars_.begin(); it != avatars_.end();) {
            const uint16_t id = it->first;
            // Step on before _remove(), which erases the entry the iterator stands on.
            ++it;
            if (!net_.others.count(id)) _remove(id);
        }
    }
    // Share of the gap closed this frame, independent of the frame rate: 1/60 s closes about 18 %,
    // and two such steps close 33 %, the same as one step of 1/30 s.
    const float k = 1.0f - std::exp(-SMOOTHING * float(dt));
    for (auto& [id, a] : avatars_) {
        const glm::vec3 p = a.root->position();
        const glm::vec3 gap = a.pos - p;
        a.root->set_position(glm::dot(gap, gap) > JUMP_DISTANCE * JUMP_DISTANCE ? a.pos
                                                                                : p + gap * k);
        const Transform3D& bt = a.body->transform();
        // The heading is read back from the body's z axis. The forward lean shortens its x and z
        // by the same factor, so the angle is not disturbed.
        float yaw = std::atan2(bt.basis[2].x, bt.basis[2].z);
        yaw += shorter_arc(yaw, a.yaw) * k;

        const bool walking = a.anim == proto::ANIM_WALK, running = a.anim == proto::ANIM_RUN;
        a.phase += float(dt) * (walking ? 9.0f : running ? 14.0f : 0.0f);
        float height = 0.0f;
        if (a.anim != proto::ANIM_DRIVE) {
            // abs() gives two bumps per full turn of the phase, so 9 rad/s make about 2.9 bobs a
            // second when walking and 14 about 4.5 when running.
            if (walking || running) height = std::abs(std::sin(a.phase)) * 0.06f;
            if (a.anim == proto::ANIM_SWIM) height -= 1.1f;
        }
        const float lean = running ? 0.12f : 0.0f;
        // Must come before the character's visibility is set below, which depends on a.car.
        _set_driving(id, a, a.anim == proto::ANIM_DRIVE);
        if (a.character && !a.placeholder->visible()) {
            a.character->set_visible(!a.car);
            a.character->animate(float(dt),
                                 walking   ? 1.6f
                                 : running ? 5.5f
                                           : 0.0f,
                                 a.anim != proto::ANIM_AIR);
            height = 0.0f;  // a built character animates its own steps
        }
        // Heading about y, then the forward lean about the body's own x axis.
        const glm::quat q =
            glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(lean, glm::vec3(1, 0, 0));
        a.body->set_transform(Transform3D::from_quat(q, {0.0f, height, 0.0f}));
    }
}

}  // namespace vel
