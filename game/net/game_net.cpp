/*
 * Joins a network session to the running game: remote players, the chat and the screen shown when
 * the connection drops. setup() creates these and subscribes to the session's signals;
 * world_ready() then hands the local player to the session. From there the signals drive
 * everything: a loss or a failed join raises the overlay, its button calls reconnect(), and a
 * successful join hides it again. The overlay is built on first need, so code outside its builders
 * has to allow for it being null.
 */
#include "game/net/game_net.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/input/app.h"
#include "engine/os/paths.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "engine/ui/widgets.h"
#include "game/characters/character_body.h"
#include "game/hud/hud.h"
#include "game/net/chat_ui.h"
#include "game/net/net.h"
#include "game/net/remote_players.h"
#include "game/player/player.h"
#include "game/player/weapon_wheel.h"
#include "game/player/weapons.h"
#include "game/vehicles/vehicle.h"

namespace vel {

namespace {

std::shared_ptr<StyleBoxFlat> button_box(Color c) {
    auto s = std::make_shared<StyleBoxFlat>();
    s->bg_color = c;
    s->set_corner_radius_all(10);
    return s;
}

// The hover and pressed looks are derived from the one colour given, so a caller picks only the
// base. The parent owns the button; the returned pointer is for connecting its signal.
Button* overlay_button(Node& parent, const char* text, Color colour, const FontRef& font) {
    auto* b = parent.emplace<Button>(text);
    b->set_custom_minimum_size({200, 56});
    b->font = font;
    b->font_size = 24;
    b->style[int(Button::State::Normal)] = button_box(colour);
    b->style[int(Button::State::Hover)] = button_box(colour.lightened(0.15f));
    b->style[int(Button::State::Pressed)] = button_box(colour.darkened(0.2f));
    return b;
}

// A remote avatar's dressed character: the same body the player wears.
class CharAvatarBody : public AvatarBody {
  public:
    // body_ is read from owned_, which works because owned_ is declared first and so initialised
    // first. Keep that order.
    CharAvatarBody() : owned_(std::make_unique<CharBody>("Character")), body_(owned_.get()) {}
    // Ownership passes to the caller and owned_ becomes null. The other methods go on through
    // body_, so they may be called only while the taken node lives.
    std::unique_ptr<Node3D> take_node() override { return std::move(owned_); }
    bool set_look(const Json& look) override { return body_->set_look(look); }
    void animate(float dt, float speed, bool on_floor) override {
        body_->animate(dt, speed, on_floor, false);
    }
    void set_visible(bool on) override { body_->set_hidden(!on); }
    int planted_foot() const override { return body_->planted_foot(); }
    // The reported index picks the pose: a weapon in hand, a pistol, or empty hands.
    void set_weapon(int index) override {
        CharacterAction action;
        // The index is checked against the table before use. Any value outside it, such as -1,
        // leaves the action at its defaults.
        if (index >= 0 && index < int(WEAPONS.size())) action.weapon_id = WEAPONS[index].id;
        body_->set_action(action);
    }

  private:
    std::unique_ptr<CharBody> owned_;  // until the avatar takes the node
    CharBody* body_;
};

}  // namespace

AvatarCar frozen_avatar_car(PhysicsWorld& physics, const glm::vec3& paint) {
    AvatarCar car;
    if (std::unique_ptr<Vehicle> v = Vehicle::create(physics, "gol", paint)) {
        v->freeze();
        // Read before the move below, which leaves v null. When the vehicle cannot be created, the
        // car is returned with its defaults and no node.
        car.ground_drop = v->ground_drop;
        car.node = std::move(v);
    }
    return car;
}

GameNet::GameNet(NetSession& net) : Node("GameNet"), net_(net) {}

// The session's signals hold handlers that capture this, so they are disconnected here. The local
// player is cleared only if it is still ours, so one set by somebody else stays.
GameNet::~GameNet() {
    net_.disconnected.disconnect(lost_conn_);
    net_.joined.disconnect(joined_conn_);
    net_.join_failed.disconnect(failed_conn_);
    if (player_ && net_.local_player() == player_) net_.set_local_player(nullptr);
}

void GameNet::setup(GameContext& game) {
    game_ = &game;
    player_ = game.player();
    remote_ = game.emplace_in_scene<RemotePlayers>(net_);
    remote_->body_factory = [] { return std::make_unique<CharAvatarBody>(); };
    // The physics world is captured by reference and used whenever a remote player needs a car, so
    // it must outlive this factory.
    remote_->car_factory = [&physics = game.physics()](const glm::vec3& paint) {
        return frozen_avatar_car(physics, paint);
    };
    // The chat lives in the HUD, which asks it first about touches.
    if (Hud* hud = game.subsystem<Hud>()) {
        chat_ = hud->emplace<ChatPanel>(net_, player_);
        hud->set_chat(chat_, [c = chat_](glm::vec2 p) { return c->wants_touch(p); });
        if (hud->wheel())
            hud->wheel()->weapon_selected.connect([p = player_](int index) {
                if (p) p->set_weapon(index);
            });
    } else {
        chat_layer_ = game.emplace_in_scene<CanvasLayer>(CHAT_LAYER, "ChatLayer");
        chat_ = chat_layer_->emplace<ChatPanel>(net_, player_);
    }
    // A negative time means there is none to apply and the game keeps its own; 0.0 is applied like
    // any other.
    if (net_.server_time_of_day >= 0.0) game.set_time_of_day(net_.server_time_of_day);
    lost_conn_ = net_.disconnected.connect([this](const std::string& r) { _lost(r); });
    joined_conn_ = net_.joined.connect([this] {
        // The overlay is missing when no loss or failure came before this join.
        if (overlay_) overlay_->set_visible(false);
        // Hands the player to the session again on every join, not only at world_ready().
        net_.set_local_player(player_);
        if (chat_)
            chat_->add_line("Reconectado. Seu ID: " + std::to_string(net_.my_id),
                            ChatPanel::SYSTEM_BLUE);
    });
    failed_conn_ = net_.join_failed.connect([this](const std::string& reason) {
        // A rejection while online can come before any loss: the overlay is built then.
        _build_overlay();
        message_->set_text("Nao foi possivel reconectar.\n" + reason);
        overlay_->set_visible(true);
    });
}

// Hands over the player as a step apart from setup(), which only connects the handlers. The
// destructor takes the player back.
void GameNet::world_ready() {
    net_.set_local_player(player_);
}

void GameNet::hide_for_capture() {
    // Inside the HUD the chat hides with it.
    if (chat_layer_) chat_layer_->set_visible(false);
}

// Builds the overlay once; later calls return at once and reuse it. It sets both overlay_ and
// message_, so handlers call it before touching either.
void GameNet::_build_overlay() {
    if (overlay_) return;
    const FontRef title = Font::load_first({os::res_dir() + "ui/title_font.otf"});
    const FontRef body = Font::load_first({os::res_dir() + "ui/body_font.ttf"});
    overlay_ = game_->emplace_in_scene<CanvasLayer>(OVERLAY_LAYER, "Disconnected");
    auto* cover = overlay_->emplace<ColorRect>(Color{0.01f, 0.02f, 0.05f, 0.82f}, "Cover");
    cover->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    auto* centre = cover->emplace<CenterContainer>("Centre");
    // The cover fills the screen and the centring container fills the cover, which keeps the
    // column in the middle at any window size.
    centre->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    auto* column = centre->emplace<VBoxContainer>("Column");
    column->separation = 18;
    column->set_custom_minimum_size({520, 0});
    auto* heading = column->emplace<Label>("DESCONECTADO", "Title");
    heading->font = title;
    heading->font_size = 44;
    heading->h_align = HAlign::Center;
    message_ = column->emplace<Label>("", "Message");
    message_->font = body;
    message_->font_size = 18;
    message_->font_color = {0.7f, 0.82f, 1.0f, 1};
    message_->autowrap = true;
    message_->h_align = HAlign::Center;
    // The text wraps, so it is given the column's width of 520 to wrap at.
    message_->set_custom_minimum_size({520, 0});
    auto* row = column->emplace<HBoxContainer>("Buttons");
    row->separation = 18;
    row->alignment = BoxAlign::Center;
    overlay_button(*row, "RECONECTAR", ChatPanel::ACCENT, title)->pressed.connect([this] {
        reconnect();
    });
    overlay_button(*row, "SAIR", {0.35f, 0.37f, 0.42f, 1}, title)->pressed.connect([] {
        request_quit();
    });
}

void GameNet::_lost(const std::string& reason) {
    // Must come first: at the first loss message_ and overlay_ do not exist yet.
    _build_overlay();
    message_->set_text(reason);
    overlay_->set_visible(true);
}

void GameNet::reconnect() {
    // Null when called before any overlay was built; the join still goes ahead.
    if (message_) message_->set_text("Reconectando...");
    // Joins the same address and port under the same name, with a stock name if none was set. The
    // outcome is handled by the joined and join_failed handlers from setup().
    const std::string name = net_.my_name.empty() ? "Jogador_Novo" : net_.my_name;
    net_.join(net_.server_addr, net_.server_port, name);
}

}  // namespace vel

namespace vel {

std::vector<std::string> GameNet::diagnostic_lines() const {
    std::vector<std::string> out;
    // Counts as 0 before setup() has created the remote players, so the check below also guards
    // remote_.
    const size_t avatars = remote_ ? remote_->avatars().size() : 0;
    out.push_back(fmt::format("online={} near={} avatars={} id={}", net_.online_count,
                              net_.others.size(), avatars, net_.my_id));
    if (avatars > 0) {
        // Only the first avatar in the container's order is reported, as a sample. Its coordinates
        // are rounded to whole numbers, halves away from zero: (12.6, 0.2, -3.5) prints as (13, 0,
        // -4).
        const auto& [id, a] = *remote_->avatars().begin();
        const glm::vec3 p = a.root->position();
        out.push_back(fmt::format("  {} at ({}, {}, {})", id, std::lround(p.x), std::lround(p.y),
                                  std::lround(p.z)));
    }
    return out;
}

}  // namespace vel
