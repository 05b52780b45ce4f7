#pragma once
// The other players of the session in the world: one avatar per player of the latest snapshot,
// glided towards the reported state, with a name tag, a placeholder figure in the player's
// colours until a dressed character body shows the player's look, and a frozen car under the
// avatar while that player drives. It reads the session's tables and never sends anything.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <glm/vec3.hpp>

#include "engine/core/json.h"
#include "engine/core/node3d.h"

namespace vel {

class Label3D;
class NetSession;

// What an avatar needs of a dressed character body; the character module provides it.
class AvatarBody {
  public:
    virtual ~AvatarBody() = default;
    // The node to put under the avatar's body (owned by the caller once added).
    virtual std::unique_ptr<Node3D> take_node() = 0;
    // Dresses the body; false when no body could be built (the placeholder stays).
    virtual bool set_look(const Json& look) = 0;
    virtual void animate(float dt, float speed, bool on_floor) = 0;
    virtual void set_visible(bool on) = 0;
    // The weapon the player holds: its index in the weapons table (0 the fist).
    virtual void set_weapon(int) {}
    // The foot carrying the weight (0 left, 1 right), -1 for none: the footsteps follow it.
    virtual int planted_foot() const { return -1; }
};
using AvatarBodyFactory = std::function<std::unique_ptr<AvatarBody>()>;

// A car for an avatar that drives: painted, frozen (no simulation, no collision), and the
// height its origin stands above the ground. The vehicles module provides it.
struct AvatarCar {
    std::unique_ptr<Node3D> node;
    float ground_drop = 0.0f;
};
using AvatarCarFactory = std::function<AvatarCar(const glm::vec3& paint)>;

class RemotePlayers : public Node3D {
  public:
    static constexpr float SMOOTHING = 12.0f;  // 1 - e^(-12 dt) of the gap per frame
    static constexpr float JUMP_DISTANCE = 30.0f;
    static constexpr float TAG_HEIGHT = 2.15f, TAG_HEIGHT_DRIVING = 2.0f;
    static constexpr float TAG_RANGE = 30.0f;

    struct Avatar {
        Node3D* root = nullptr;
        Node3D* body = nullptr;
        Node3D* placeholder = nullptr;
        Label3D* tag = nullptr;
        glm::vec3 pos{0.0f};
        float yaw = 0.0f;
        uint8_t anim = 0;
        uint8_t weapon = 0;
        float phase = 0.0f;
        bool fresh = true;
        std::unique_ptr<AvatarBody> character;
        Node3D* car = nullptr;
    };

    // net is borrowed and must outlive this node.
    explicit RemotePlayers(NetSession& net);
    ~RemotePlayers() override;

    AvatarBodyFactory body_factory;  // unset: placeholder figures only
    AvatarCarFactory car_factory;    // unset: a driving avatar shows no car

    const std::map<uint16_t, Avatar>& avatars() const { return avatars_; }
    void process(double dt) override;

    // The colours a player id picks.
    static glm::vec3 shirt_colour(uint16_t id);
    static glm::vec3 skin_colour(uint16_t id);
    static glm::vec3 car_paint(uint16_t id);
    // "Carlos Silva (12)"; "?" for an unknown name.
    static std::string tag_text(const std::string* name, uint16_t id);

  private:
    Avatar& _make(uint16_t id);
    void _apply_look(uint16_t id, Avatar& a);
    void _set_driving(uint16_t id, Avatar& a, bool driving);
    void _remove(uint16_t id);

    NetSession& net_;
    std::map<uint16_t, Avatar> avatars_;
    uint64_t serial_seen_ = 0;
    uint64_t left_conn_ = 0, look_conn_ = 0;
    uint32_t rng_ = 0x9e3779b9u;
};

}  // namespace vel
