/*
 * Places the cars the local player can use, and handles entering, following and leaving them. Both
 * steps turn on car_, which is null on foot: the frame step keeps the parked cars, the headlight
 * list, the enter button and the F key, while the fixed step carries the seated player along and
 * moves the camera. enter_car and _leave are a pair, and what one switches the other must switch
 * back. The cars are child nodes that parked and owned merely point at, so an entry is erased
 * before its car is removed. setup comes first, since it makes the button, HUD and camera.
 */
#include "game/vehicles/driving.h"

#include <cmath>

#include <SDL_scancode.h>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/os/paths.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_device.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/font.h"
#include "game/core/overlay_layers.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/vehicles/car_hud.h"
#include "game/world/collision_layers.h"

namespace vel {

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEG = PI / 180.0f;
constexpr float SPAWN_LIFT = 0.15f;  // above resting height, so the suspension settles it
constexpr float EXIT_LIFT = 0.3f;
// Only a starting value: _chase pulls the angle to between 68 and 77.6 degrees by speed.
constexpr float CHASE_FOV = 70.0f;

// Brings an angle into -PI..PI. fmod keeps the sign of its input, so a negative remainder is moved
// up one turn first. Example: 3.5 becomes 6.64, then 0.36 after fmod, and returns as -2.78, the
// same direction.
float wrap_angle(float a) {
    a = std::fmod(a + PI, 2.0f * PI);
    if (a < 0) a += 2.0f * PI;
    return a - PI;
}

StyleBoxRef pill_style() {
    auto s = std::make_shared<StyleBoxFlat>();
    s->bg_color = {0.28f, 0.47f, 0.99f, 0.9f};
    s->set_corner_radius_all(30);
    return s;
}

}  // namespace

// The index of a spot is its key in parked and spot_skipped_ and also picks its paint. The height
// may be rough, as the car is set on the ground found from 3 m above to 6 m below it.
const std::array<ParkedSpot, 6> Driving::SPOTS = {{
    {{256, 34, 744}, 0},
    {{262, 34, 744}, 0},
    {{244, 34, 758}, 90},
    {{128, 28, 1098}, 90},
    {{140, 28, 1112}, 90},
    {{205, 28.5f, 1045}, 160},
}};

const std::array<glm::vec3, 6> Driving::PAINTS = {{
    {0.62f, 0.05f, 0.06f},
    {0.9f, 0.9f, 0.88f},
    {0.08f, 0.2f, 0.5f},
    {0.85f, 0.65f, 0.1f},
    {0.05f, 0.05f, 0.06f},
    {0.2f, 0.35f, 0.2f},
}};

Driving::Driving() : Node("Driving") {}

Driving::~Driving() = default;

void Driving::setup(GameContext& game) {
    game_ = &game;
    player_ = game.player();
    physics_ = &game.physics();
    layer_ = emplace<CanvasLayer>(overlay_layer::DRIVING, "DrivingLayer");
    car_hud_ = layer_->emplace<CarHud>();
    car_hud_->exit_pressed.connect([this] { exit_car(); });
    enter_button_ = layer_->emplace<Button>("ENTRAR", "EnterButton");
    enter_button_->font = Font::load_file(os::res_path("ui/title_font.otf"));
    enter_button_->font_size = 24;
    for (StyleBoxRef& s : enter_button_->style)
        s = pill_style();
    enter_button_->set_focusable(false);
    enter_button_->set_anchors(1, 0, 1, 0);
    // Measured from the top right corner: 140 wide and 60 high, so the corner radius of 30 in
    // pill_style rounds the ends fully.
    enter_button_->set_offsets(-330, 300, -190, 360);
    enter_button_->hide();
    enter_button_->pressed.connect([this] {
        if (Vehicle* v = nearest_car()) enter_car(v);
    });
    if (Hud* h = game.subsystem<Hud>()) {
        hud_layer_ = h;
        h->add_touch_claim([this](glm::vec2 p) { return wants_touch(p); });
    }
    chase_camera_ = emplace<Camera3D>("ChaseCamera");
    chase_camera_->fov = CHASE_FOV;
    if (player_) chase_camera_->far = player_->camera->far;
}

void Driving::hide_for_capture() {
    hidden_for_capture_ = true;
    if (layer_) layer_->set_visible(false);
}

bool Driving::wants_touch(glm::vec2 point) const {
    if (enter_button_ && enter_button_->is_visible_in_tree() &&
        enter_button_->global_rect().contains(point))
        return true;
    return car_hud_ && car_hud_->wants_touch(point);
}

// The distance is the smaller of that to the door point and that to the car's centre less 1 m, so
// the car can be entered from any side. At 4.2 m from the centre the second gives 3.2, which is
// within ENTER_RANGE. Cars moving at ENTER_MAX_SPEED or faster are passed over.
Vehicle* Driving::nearest_car() const {
    if (!player_) return nullptr;
    const glm::vec3 p = player_->global_position();
    Vehicle* best = nullptr;
    float best_d = ENTER_RANGE;
    auto consider = [&](Vehicle* v) {
        if (!v || glm::length(v->velocity()) >= ENTER_MAX_SPEED) return;
        const float d = std::min(glm::distance(p, v->to_world(DOOR_POINT)),
                                 glm::distance(p, v->global_position()) - 1.0f);
        if (d < best_d) {
            best_d = d;
            best = v;
        }
    };
    for (auto& [i, v] : parked)
        consider(v);
    for (auto& [k, v] : owned)
        consider(v);
    return best;
}

void Driving::_set_on_foot_controls(bool on) {
    // The touch controls and combat are both optional.
    if (!game_) return;
    if (auto* touch = game_->subsystem<TouchLayer>()) {
        // Switched off, not only hidden: a touch while seated must not turn the view or set
        // the seated player sprinting.
        touch->set_controls_on(on);
    }
    if (auto* combat = game_->subsystem<Combat>()) combat->set_processing(on);
    // The chat moves down out of the mirrors' way while driving.
    if (hud_layer_) hud_layer_->lower_chat(!on);
}

// Does nothing when already seated, so changing cars means leaving the first one before.
void Driving::enter_car(Vehicle* vehicle) {
    if (car_ || !vehicle || !player_) return;
    car_ = vehicle;
    car_->driver = player_;
    player_->seat();
    _set_on_foot_controls(false);
    camera_yaw_ = car_->heading();
    chase_camera_->far = player_->camera->far;
    chase_camera_->fov = CHASE_FOV;
    chase_camera_->make_current();
    // A step of 1 s drives every blend factor in _chase to its cap of 1, so yaw, position and
    // field of view land on their targets without a glide from the last place.
    _chase(1.0f);  // in place at once
    car_hud_->attach(car_);
    car_->lights_on = game_ && game_->is_night();
    enter_button_->hide();
}

bool Driving::_side_is_free(const Vehicle& v, const glm::vec3& exit) const {
    // The player's capsule standing at the exit point must touch nothing of the world, and
    // nothing may lie between the seat and that point (a wall beside the door).
    const BodyId self[] = {v.body()};
    const QueryFilter filter(LAYER_WORLD, self);
    // Uses the same EXIT_LIFT that _leave adds, so the test is made at the height where the player
    // will be put.
    const float centre = Player::HEIGHT * 0.5f + EXIT_LIFT;
    static const ShapeRef capsule = CollisionShape::capsule(Player::RADIUS, Player::HEIGHT);
    if (!physics_->penetrations(*capsule, Transform3D(exit + glm::vec3(0, centre, 0)), filter)
             .empty())
        return false;
    const glm::vec3 seat = v.to_world(glm::vec3(0.0f, 0.3f, 0.0f));
    return !physics_->ray_cast(seat, exit + glm::vec3(0, centre, 0), filter);
}

// Once a player is seated this always gets them out, which _remove_car relies on before it takes
// the car away.
bool Driving::exit_car() {
    if (!car_ || !player_) return false;
    if (std::optional<glm::vec3> exit = _free_exit(*car_)) {
        _leave(*exit);
        return true;
    }
    // Boxed in all round: out on the driver's side all the same, never stuck in the car.
    log_line("[game]", "no free place round the car: leaving on the driver's side");
    _leave(car_->to_world(EXIT_POINT));
    return true;
}

std::optional<glm::vec3> Driving::_free_exit(const Vehicle& v) const {
    // The doors first (driver's side, then the other), then behind, in front and the roof.
    const CarLayout& l = v.layout();
    // Keeps the capsule's side 0.35 m clear of the bounds in front and behind. The front of a car
    // is at -z, hence bounds_min.z for the place ahead.
    const float gap = Player::RADIUS + 0.35f;
    const glm::vec3 places[] = {
        EXIT_POINT,
        {-EXIT_POINT.x, EXIT_POINT.y, EXIT_POINT.z},
        {0.0f, EXIT_POINT.y, l.bounds_max.z + gap},
        {0.0f, EXIT_POINT.y, l.bounds_min.z - gap},
        {0.0f, l.bounds_max.y + 0.05f, 0.0f},
    };
    for (const glm::vec3& local : places) {
        const glm::vec3 exit = v.to_world(local);
        if (_side_is_free(v, exit)) return exit;
    }
    return std::nullopt;
}

// Needs car_ set, and clears it last because the steps above still read it. The inputs are zeroed
// so that the empty car does not keep the driver's last throttle or steering.
void Driving::_leave(const glm::vec3& exit) {
    car_->driver = nullptr;
    car_->throttle = car_->brake_in = car_->steer_in = 0.0f;
    car_hud_->detach();
    player_->stand_up(exit + glm::vec3(0, EXIT_LIFT, 0), car_->heading());
    _set_on_foot_controls(true);
    car_ = nullptr;
}

// Gives the first world surface met going from one point to the other, in either direction;
// _manage_parked also casts upward with it to find a roof.
std::optional<glm::vec3> Driving::_ground(const glm::vec3& from, const glm::vec3& to) const {
    auto hit = physics_->ray_cast(from, to, QueryFilter(LAYER_WORLD));
    if (!hit) return std::nullopt;
    return hit->point;
}

Vehicle* Driving::_add_car(const std::string& model, const glm::vec3& paint,
                           const glm::vec3& ground, float heading) {
    std::unique_ptr<Vehicle> v = Vehicle::create(*physics_, model, paint);
    if (!v) return nullptr;
    // The node owns the car from here on; the raw pointer holds until _remove_car.
    Vehicle* raw = add(std::move(v));
    raw->place(ground + glm::vec3(0, raw->ground_drop + SPAWN_LIFT, 0), heading);
    return raw;
}

void Driving::_remove_car(Vehicle* v) {
    if (!v) return;
    // Leaving comes first, since the player, the HUD and car_ would otherwise still refer to a
    // removed car.
    if (v == car_) exit_car();
    remove_child(v);
}

Vehicle* Driving::spawn_owned(int key, const std::string& model, const glm::vec3& paint) {
    // The old car goes even when the new one then fails, so a null result leaves the key empty.
    remove_owned(key);
    if (!player_ || !physics_) return nullptr;
    if (!load_car_model(model)) {
        logf("[game]", "owned car_ refused: unknown model \"{}\"", model);
        return nullptr;
    }
    glm::vec3 f = -player_->global_transform().basis[2];
    f.y = 0.0f;
    // Looking straight up or down leaves almost no level direction to normalise, so -z stands in.
    f = glm::length(f) > 0.01f ? glm::normalize(f) : glm::vec3(0, 0, -1);
    const glm::vec3 r = glm::cross(f, glm::vec3(0, 1, 0));
    const glm::vec3 p = player_->global_position();
    // Tried in order: ahead to the right, ahead to the left, straight ahead, behind. The first
    // with ground from 3 m above to 5 m below the player's height is used.
    for (const glm::vec3& off : {3.5f * r + 2.0f * f, -3.5f * r + 2.0f * f, 5.0f * f, -5.0f * f}) {
        const glm::vec3 a = p + off;
        if (auto g = _ground(a + glm::vec3(0, 3, 0), a - glm::vec3(0, 5, 0))) {
            Vehicle* v = _add_car(model, paint, *g, std::atan2(-f.x, -f.z));
            if (v) owned[key] = v;
            return v;
        }
    }
    return nullptr;
}

void Driving::remove_owned(int key) {
    auto it = owned.find(key);
    if (it == owned.end()) return;
    Vehicle* v = it->second;
    owned.erase(it);
    _remove_car(v);
}

void Driving::_manage_parked() {
    const glm::vec3 p = player_->global_position();
    for (size_t i = 0; i < SPOTS.size(); ++i) {
        const ParkedSpot& spot = SPOTS[i];
        auto it = parked.find(int(i));
        if (it != parked.end()) {
            Vehicle* v = it->second;
            // Measured to the car and not to its spot: a car driven away keeps its entry, so its
            // spot stays empty until that car is left far behind. The gap between SPAWN_RANGE and
            // DESPAWN_RANGE stops cars from coming and going at the border.
            if (v != car_ && glm::distance(v->global_position(), p) > DESPAWN_RANGE) {
                parked.erase(it);
                _remove_car(v);
            }
            continue;
        }
        if (spot_skipped_[i]) continue;
        const glm::vec2 d(spot.position.x - p.x, spot.position.z - p.z);
        if (glm::length(d) > SPAWN_RANGE) continue;
        auto g = _ground(spot.position + glm::vec3(0, 3, 0), spot.position - glm::vec3(0, 6, 0));
        if (!g) {
            // Ground far above the spot means the spot lies under it; else the collision
            // there has not streamed in yet and the next frame tries again.
            auto above = _ground(spot.position + glm::vec3(0, 80, 0), spot.position);
            // The first ray started 3 m above the spot and could not see anything higher. For a
            // spot at height 34, ground found at 40 is over the limit of 37 and rules the spot out
            // for good.
            if (above && above->y > spot.position.y + 3.0f) {
                spot_skipped_[i] = true;
                logf("[game]", "parked spot {} skipped: it lies under the ground", i);
            }
            continue;
        }
        // Something right over the ground (a roof, a floor above) puts the spot inside a
        // building.
        if (_ground(*g + glm::vec3(0, 0.2f, 0), *g + glm::vec3(0, 2.5f, 0))) {
            // The upward ray starts 0.2 m over the ground so that it does not hit the ground
            // itself.
            spot_skipped_[i] = true;
            logf("[game]", "parked spot {} skipped: it lies inside a building", i);
            continue;
        }
        // When no car can be made nothing is stored, so the spot is tried again next frame.
        if (Vehicle* v = _add_car("gol", PAINTS[i % PAINTS.size()], *g, spot.heading_degrees * DEG))
            parked[int(i)] = v;
    }
}

void Driving::process(double) {
    if (!player_) return;
    _manage_parked();
    // The road ahead of lit cars: the nearest ones' headlights light the world.
    lit_cars_.clear();  // kept between frames: no allocation once it has grown
    // The driven car is also in parked or owned if it came from there, so it is added here and
    // skipped below to be listed once. The list is built after _manage_parked, which may have
    // removed cars.
    if (car_) lit_cars_.push_back(car_);
    for (const auto* group : {&parked, &owned})
        for (const auto& [key, v] : *group)
            if (v != car_) lit_cars_.push_back(v);
    RenderDevice* device = game_ ? game_->device() : nullptr;
    headlights_.update(lit_cars_, player_->global_position(),
                       device ? &device->globals() : nullptr);
    // Done before the F key is read, so that entering a car in this frame still ends with the
    // button hidden.
    if (!car_) enter_button_->set_visible(player_->controls_enabled && nearest_car() != nullptr);
    if (!player_->automated && Input::get().is_key_just_pressed(SDL_SCANCODE_F)) {
        if (car_)
            exit_car();
        else if (Vehicle* v = nearest_car())
            enter_car(v);
    }
}

void Driving::physics_process(double dt) {
    if (!car_ || !player_) return;
    // The body rests on the ground under the car, facing its way; the streaming follows it.
    player_->ride(car_->global_position() - car_->up() * car_->ground_drop, car_->heading());
    _chase(float(dt));
}

void Driving::_chase(float dt) {
    const glm::vec3 origin = car_->global_position();
    float target = car_->heading();
    const glm::vec3 vel = car_->velocity();
    const glm::vec2 flat(vel.x, vel.z);
    // Above 4 m/s forward the camera turns to where the car is moving, so in a slide it shows the
    // path and not the nose. When slow or reversing it stays behind the heading.
    if (glm::length(flat) > 4.0f && glm::dot(vel, car_->forward()) > 0.0f)
        target = std::atan2(-vel.x, -vel.z);
    // Wrapping the difference takes the short way round: from 3.0 to -3.0 it turns by 0.28, not by
    // -6. The cap of 1 keeps a long step from overshooting.
    camera_yaw_ += wrap_angle(target - camera_yaw_) * std::min(1.0f, 4.0f * dt);
    const glm::vec3 back(std::sin(camera_yaw_), 0.0f, std::cos(camera_yaw_));
    const glm::vec3 wanted = origin + back * (4.9f + car_->kmh * 0.01f) + glm::vec3(0, 1.55f, 0);
    glm::vec3 pos = chase_camera_->global_position();
    // Beyond 12 m, as after a jump of the car, the camera is set in place instead of flying across
    // the world.
    if (glm::distance(pos, wanted) <= 12.0f)
        pos += (wanted - pos) * std::min(1.0f, 12.0f * dt);
    else
        pos = wanted;
    const float fov_target = 68.0f + std::min(car_->kmh, 160.0f) * 0.06f;
    chase_camera_->fov += (fov_target - chase_camera_->fov) * std::min(1.0f, 3.0f * dt);
    // Aims 1.5 m ahead of the car's origin, as back points away from the travel direction.
    const glm::vec3 look = origin + glm::vec3(0, 0.85f, 0) - back * 1.5f;
    chase_camera_->set_global_transform(Transform3D::looking_at(pos, look));
}

}  // namespace vel
