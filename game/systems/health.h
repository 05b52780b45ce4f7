#pragma once
// The player's health as the server reports it (health, armour and damage effects reaching the
// HUD), the unconscious screen with its call for a paramedic and its countdown to the hospital,
// revive, the hood overlay, the handcuff lock, teleports, and the spawn choice panel offered
// once per game scene. Every change comes from the account update's effects; the hospital
// button asks the server for a respawn. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "game/records/economy.h"

namespace vel {

class Button;
class Control;
class Node;
class PanelHost;
class VBoxContainer;

class Health {
  public:
    static constexpr double COUNTDOWN = 30.0;    // seconds before the hospital button works
    static constexpr double MAX_TELEPORT = 1e6;  // metres on any axis; beyond, no teleport

    explicit Health(PanelHost& host);
    ~Health();

    // Effects of the account update, called in the effects' order.
    void change_health(double delta);  // "health" (+) and "damage" (-)
    void set_armor(double value);      // "armor"
    void revive();                     // "revive"
    void teleport(const Json& point);  // "teleport": [x, y, z]; anything else is ignored
    void set_hood(bool on);            // "hood"
    void set_cuffed(bool on);          // "cuffed"

    // The first step of every frame of the systems layer, also while the customization screen
    // is open: runs the countdown while dead.
    void countdown(double dt);
    // Puts the player at p raised 1 m, out of any car, with the collision around it loaded.
    // A point with a coordinate beyond MAX_TELEPORT (or not finite) is ignored.
    void teleport_to(const Vec3d& p);

    // The "spawn" panel's content.
    void fill_spawn(VBoxContainer& content);

    bool dead() const { return dead_; }
    double countdown_left() const { return countdown_; }
    // The overlays while they exist (null otherwise), for tests and captures.
    Control* unconscious() const { return unconscious_; }
    Control* hood() const { return hood_; }
    Button* hospital_button() const { return hospital_; }
    Button* paramedic_button() const { return paramedic_; }

  private:
    void die();
    std::string _hospital_text() const;
    void _hospital();
    // Takes an overlay away: queued for the frame's end inside a tree, else detached and kept
    // until the next countdown, so a button may remove the overlay it sits in.
    void _retire(Control*& node);

    PanelHost& host_;
    bool dead_ = false;
    double countdown_ = 0;
    Control* unconscious_ = nullptr;
    Control* hood_ = nullptr;
    Button* hospital_ = nullptr;
    Button* paramedic_ = nullptr;
    std::vector<std::unique_ptr<Node>> retired_;
};

}  // namespace vel
