#pragma once
// The player: one kinematic character body named "Player" that walks, runs, jumps, climbs
// kerbs, swims and falls under keyboard, mouse or touch input, and carries the third-person
// camera rig (pivot, spring arm, camera) and the figure shown for the player.
//
// Ownership: the game root creates it with the scene's physics world, which must outlive it,
// and adds it to the tree; the body lives in that world on layer 2, colliding with layer 1.
// Its children (`visual`, the pivot, the arm and the camera) exist from construction, so
// other modules may configure them before the player enters the tree. Entering the tree runs
// the creation steps: the profile's look (when it holds a character and a factory is set)
// and, on desktops outside automated runs, the mouse capture.
//
// Movement runs in physics_process (60 steps per second) only while `controls_enabled`;
// while it is false the body neither moves nor falls and the camera rig stays as it is.
// Seams for other modules: touch input goes through set_touch_move / set_sprinting /
// request_jump / add_look; combat sets `aiming` and reads `camera` and body_id(); driving
// puts the player in a seat (seat / ride / stand_up), which owns every change that mode makes.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/json.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/spring_arm.h"
#include "engine/render/render_nodes.h"
#include "game/core/game_options.h"
#include "game/player/player_character.h"

namespace vel {

// The water level query: the water surface height at a position, or minus infinity when
// there is no water there.
using WaterLevelQuery = std::function<float(const glm::vec3&)>;

class Player : public CharacterBody3D {
  public:
    static constexpr float WALK_SPEED = 5.4f;
    static constexpr float RUN_SPEED = 9.6f;
    static constexpr float AIM_SPEED_FACTOR = 0.6f;  // of WALK_SPEED while aiming
    static constexpr float GROUND_ACCEL = 14.0f;
    static constexpr float AIR_ACCEL = 3.5f;
    static constexpr float GRAVITY = 22.0f;
    static constexpr float JUMP_SPEED = 8.0f;
    static constexpr float MOUSE_SENS = 0.0022f;
    static constexpr float PITCH_MIN = -1.15f;
    static constexpr float PITCH_MAX = 0.55f;
    static constexpr float STEP_HEIGHT = 0.45f;

    static constexpr float RADIUS = 0.34f;
    static constexpr float HEIGHT = 1.8f;
    static constexpr float FLOOR_SNAP = 0.5f;
    static constexpr float FLOOR_MAX_ANGLE = 50.0f * 3.14159265f / 180.0f;
    static constexpr float FALL_LIMIT = -160.0f;  // below this height the player respawns
    static constexpr float SWIM_DEPTH = 1.25f;    // origin held this far under the surface
    static constexpr float RESPAWN_DELAY = 0.3f;  // seconds without controls after a respawn

    static constexpr float PIVOT_HEIGHT = 1.55f;
    static constexpr float ARM_LENGTH = 4.6f;
    static constexpr float AIM_ARM_LENGTH = 2.3f;
    static constexpr float AIM_SIDE_OFFSET = 0.75f;
    static constexpr float ARM_MARGIN = 0.35f;
    static constexpr float FOV = 72.0f;
    static constexpr float AIM_FOV = 50.0f;
    static constexpr float CAMERA_FAR = 2200.0f;

    // Names of the metadata values other modules share through the player.
    static constexpr const char* META_WEAPON = "weapon";    // integer
    static constexpr const char* META_DRIVING = "driving";  // bool
    static constexpr const char* META_CUFFED = "cuffed";    // bool

    // Automated options (test and shot runs) make the player ignore keyboard and mouse.
    explicit Player(PhysicsWorld& world, const GameOptions& options = {});
    ~Player() override;

    // Camera heading (yaw 0 looks toward -z, growing toward -x) and pitch, radians.
    float camera_yaw = 0.0f;
    float camera_pitch = -0.16f;
    glm::vec2 touch_move{0.0f};  // x right, y down (negative y is forward); length <= 1
    bool sprinting = false;
    bool jump_queued = false;
    bool controls_enabled = false;
    glm::vec3 spawn_point{0.0f, 120.0f, -700.0f};
    float spawn_yaw = 0.0f;  // degrees
    // Keyboard and mouse are ignored while true (test and shot runs, typing in the chat).
    bool automated = false;
    bool aiming = false;
    WaterLevelQuery water_level;
    bool swimming = false;  // result of the last step's water test
    Json look = Json::object();
    PlayerCharacter* character = nullptr;  // owned under `visual`; null until the first look
    PlayerCharacterFactory character_factory;
    // Filled by combat; the per-frame update adds the aim stance and hands it to the character.
    CharacterAction character_action;

    // The figure: its yaw is the direction the character faces (0 faces +z).
    Node3D* visual = nullptr;
    Node3D* model_root = nullptr;  // the same node as `visual`
    Node3D* placeholder = nullptr;
    // Camera rig: pivot 1.55 m up (yaw and pitch), spring arm backwards, camera at its end.
    Node3D* pivot = nullptr;
    SpringArm3D* spring_arm = nullptr;
    Camera3D* camera = nullptr;

    void set_spawn(const glm::vec3& position, float yaw_degrees = 0.0f);
    // Back to the stored spawn; the controls come back RESPAWN_DELAY seconds later (unless
    // the player is locked by then).
    void respawn();
    void add_look(float dx, float dy, float sensitivity = MOUSE_SENS);
    void set_touch_move(glm::vec2 v);
    void set_sprinting(bool on) { sprinting = on; }
    void request_jump() { jump_queued = true; }
    // Creates the character on first use (needs character_factory); on success shows it,
    // stores its normalised look and hides the placeholder. False when nothing changed.
    bool set_look(const Json& new_look);

    bool input_locked() const { return input_locked_; }
    // Also sets controls_enabled to the opposite; locking stops the body at once.
    void set_input_locked(bool locked);

    // Yaw of `visual` (0 without one).
    float _model_yaw() const;
    void _set_model_yaw(float yaw);

    // The seated mode (a car's driver): hidden, out of the world's collision, no processing or
    // controls, not aiming, the figure in its seated pose and the "driving" value true.
    void seat();
    // While seated, once per fixed step: the body rests at `ground` under the seat and faces
    // the way `heading` (radians, the camera yaw of that direction) points.
    void ride(const glm::vec3& ground, float heading);
    // Back on foot at `at`, at rest, the camera looking along `heading`; everything seat()
    // changed is undone and the player's camera is current again.
    void stand_up(const glm::vec3& at, float heading);
    bool seated() const { return driving(); }

    // Typed views of the shared metadata values (absent: 0 / false).
    int64_t weapon() const { return meta_int(META_WEAPON).value_or(0); }
    void set_weapon(int64_t index) { set_meta(META_WEAPON, index); }
    bool driving() const { return meta_bool(META_DRIVING).value_or(false); }
    bool cuffed() const { return meta_bool(META_CUFFED).value_or(false); }
    void set_cuffed(bool on) { set_meta(META_CUFFED, on); }

    // Metadata values, each absent until first written.
    void set_meta(std::string_view name, bool value);
    void set_meta(std::string_view name, int64_t value);
    void set_meta(std::string_view name, int value) { set_meta(name, int64_t(value)); }
    bool has_meta(std::string_view name) const;
    std::optional<bool> meta_bool(std::string_view name) const;
    std::optional<int64_t> meta_int(std::string_view name) const;

    BodyId body_id() const { return body().body(); }
    // Forward direction of the camera heading: (-sin yaw, 0, -cos yaw).
    glm::vec3 camera_forward() const;
    // How many times the step-up lifted the body onto a kerb (diagnostics).
    uint64_t step_ups() const { return step_ups_; }

    void physics_process(double dt) override;
    void process(double dt) override;
    bool unhandled_input(const InputEvent& ev) override;

  protected:
    void _ready() override;

  private:
    glm::vec2 _input_vector() const;
    bool _try_step_up(float dt);
    void _face(float dt, const glm::vec3& direction);
    void _update_rig(float t);
    void _apply_pivot();

    PhysicsWorld& world_;
    bool input_locked_ = false;
    float respawn_timer_ = -1.0f;  // counting down while the controls wait after a respawn
    float arm_side_ = 0.0f;
    uint64_t step_ups_ = 0;
    std::map<std::string, std::variant<bool, int64_t>, std::less<>> meta_;
};

}  // namespace vel
