#pragma once
// The multiplayer glue of a game scene that started online: it adds the remote players and the
// chat panel, takes the server's time of day, passes weapon choices into the state messages,
// starts sending the player's state at the world-ready hand-off, and shows the disconnection
// overlay with its reconnect button when the session is lost. Main thread only.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/node.h"
#include "game/core/game_subsystem.h"
#include "game/core/overlay_layers.h"

namespace vel {

class Button;
class CanvasLayer;
class ChatPanel;
class Label;
class NetSession;
class PhysicsWorld;
class Player;
class RemotePlayers;
struct AvatarCar;

// What a driving avatar shows: the gol in the paint, frozen (looks only, outside the physics);
// no node when the model cannot be read. The glue's setup hands it to the remote players.
AvatarCar frozen_avatar_car(PhysicsWorld& physics, const glm::vec3& paint);

class GameNet : public Node, public GameSubsystem {
  public:
    static constexpr int OVERLAY_LAYER = overlay_layer::DISCONNECTED;
    static constexpr int CHAT_LAYER = overlay_layer::CHAT;

    // net is borrowed and outlives the glue.
    explicit GameNet(NetSession& net);
    ~GameNet() override;

    HandOff hand_off() const override { return HandOff::Always; }
    void setup(GameContext& game) override;
    void world_ready() override;
    void hide_for_capture() override;

    RemotePlayers* remote() const { return remote_; }
    ChatPanel* chat() const { return chat_; }
    // The overlay, once the session was first lost (null before).
    CanvasLayer* overlay() const { return overlay_; }
    Label* overlay_message() const { return message_; }
    // What the "RECONECTAR" button does.
    void reconnect();
    // The "[net]" diagnostic lines (without the tag): the session's counts, then the first
    // remote avatar, if any.
    std::vector<std::string> diagnostic_lines() const;

  private:
    void _build_overlay();
    void _lost(const std::string& reason);

    NetSession& net_;
    GameContext* game_ = nullptr;
    Player* player_ = nullptr;
    RemotePlayers* remote_ = nullptr;
    CanvasLayer* chat_layer_ = nullptr;
    ChatPanel* chat_ = nullptr;
    CanvasLayer* overlay_ = nullptr;
    Label* message_ = nullptr;
    uint64_t lost_conn_ = 0, joined_conn_ = 0, failed_conn_ = 0;
};

}  // namespace vel
