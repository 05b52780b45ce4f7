#pragma once
// The phone: a phone-shaped panel at the right edge with the app grid, and the apps that are
// panels of the roleplay layer: backpack, identity document, status, settings, faction,
// messages, post feed, police records (police only) and help. Everything shown comes from the
// account record, the economy file and the session; everything done is a request, except the
// graphics switch, which acts on the game scene. Main thread only.
#include <cstdint>
#include <string>

#include "engine/core/json.h"

namespace vel {

class Control;
class PanelHost;
class VBoxContainer;

class Phone {
  public:
    static constexpr double GIVE_RANGE = 5.0;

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

  private:
    PanelHost& host_;
    std::string selected_;
    std::string last_recipient_;
    Json mdt_ = Json::object();
};

}  // namespace vel
