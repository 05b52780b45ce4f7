#pragma once
// The phone: a phone-shaped panel at the right edge with the app grid, and the apps that are
// panels of the roleplay layer: backpack, identity document, status, settings, faction,
// messages, post feed, police records (police only) and help. Everything shown comes from the
// account record, the economy file and the session; everything done is a request, except the
// graphics switch, which acts on the game scene. Main thread only.
//
// Records come from outside: every list and text is read with its type checked, lists are
// shown up to LIST_SHOWN entries and texts up to TEXT_SHOWN letters, cleaned of control
// characters, so a hostile record shows what it can and never breaks a panel. Texts typed into
// messages, posts and the police terminal are cleaned the same way and refused with a notice,
// before anything is sent, when they are longer than the server takes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace vel {

class Control;
class PanelHost;
class VBoxContainer;

class Phone {
  public:
    static constexpr double GIVE_RANGE = 5.0;
    // The phone body, anchored to the right edge and centred vertically.
    static constexpr float BODY_WIDTH = 290, BODY_HEIGHT = 600;
    static constexpr float EDGE_MARGIN = 24;  // from the right edge of the screen
    static constexpr float APP_SIDE = 56;
    static constexpr int GRID_COLUMNS = 4;
    static constexpr int BACKPACK_COLUMNS = 5;
    static constexpr float TILE_WIDTH = 108, TILE_HEIGHT = 96;
    // What the server takes: message texts, posts (letters, after trimming) and names.
    static constexpr size_t SMS_MAX = 200;
    static constexpr size_t TWEET_MAX = 140;
    static constexpr size_t PLAYER_NAME_MAX = 33;  // two parts of at most 16 letters and the "_"
    // Bounds of what a record can make the panels show.
    static constexpr size_t LIST_SHOWN = 100;
    static constexpr size_t TEXT_SHOWN = 400;

    struct App {
        std::string_view kind;
        std::string_view caption;
    };
    // The grid in order; the last one, "mdt", only for police.
    static const std::array<App, 12> APPS;

    explicit Phone(PanelHost& host);

    // The phone body with its app grid, built into the parent; returns its root (the dimmer).
    Control* build_phone(Control& parent);

    // Content of the app cards.
    void fill_backpack(VBoxContainer& content);
    void fill_documents(VBoxContainer& content);
    void fill_status(VBoxContainer& content);
    void fill_config(VBoxContainer& content);
    void fill_faction(VBoxContainer& content);
    void fill_messages(VBoxContainer& content);
    void fill_twitter(VBoxContainer& content);
    void fill_mdt(VBoxContainer& content);
    void fill_help(VBoxContainer& content);

    // The "mdt" effect: the latest police query's answer.
    void set_mdt(const Json& record) { mdt_ = record; }
    // Cleared on every open of a panel.
    void clear_selection() { selected_.clear(); }
    const std::string& selected() const { return selected_; }
    // Whether any of the record's groups is a police group of the economy file.
    bool is_police() const;
    // The nearest other player within GIVE_RANGE (0 when none).
    uint16_t nearest_other() const;

    const std::string& last_recipient() const { return last_recipient_; }

  private:
    // Sends a typed text's request, or refuses it with a notice when it is longer than max
    // letters; what is sent is the text cleaned of control characters, otherwise as typed.
    bool _send_text(Json request, const std::string& key, const std::string& typed,
                    size_t max_chars, const std::string& too_long);

    PanelHost& host_;
    std::string selected_;
    std::string last_recipient_;
    Json mdt_ = Json::object();
};

}  // namespace vel
