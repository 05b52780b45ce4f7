#pragma once
// What the roleplay panels and their parts (health, jobs, commerce, houses, phone) ask of the
// panel host, the "Systems" layer: the profile store and the session they read, the other
// subsystems they reach (HUD, driving, GPS, player, streamer, the graphics mode), the host's
// own operations (open, close, rebuild, notices, requests) and its icon caches.
//
// Systems implements it; tests implement it over a plain scene. Every pointer may be null
// (a part without a HUD or without driving does what it can without it). Main thread only.
#include <string>

#include "engine/core/json.h"
#include "engine/render/texture.h"
#include "game/net/protocol.h"

namespace vel {

class Control;
class Node3D;
class Driving;
class Gps;
class Hud;
class NetSession;
class Player;
class ProfileStore;
namespace streaming {
class WorldStreamer;
}

class PanelHost {
  public:
    virtual ~PanelHost() = default;

    // Game() and Net() in the game; a test's own in a test.
    virtual ProfileStore& profile() = 0;
    virtual NetSession& net() = 0;
    virtual Player* player() const = 0;
    virtual Hud* hud() const = 0;
    virtual Driving* driving() const = 0;
    virtual Gps* gps() const = 0;
    virtual streaming::WorldStreamer* streamer() const = 0;
    // The game scene's graphics mode (false, and switching does nothing, without a scene).
    virtual bool performance() const = 0;
    virtual void set_performance(bool on) = 0;
    // The 3D node world markers and labels go under (null without a scene).
    virtual Node3D* world() const = 0;
    // The full-screen control of the systems' overlay layer: panels, the phone and the
    // death and hood overlays go into it.
    virtual Control& overlay() = 0;

    // The panel host: at most one panel (or the phone) is open.
    virtual void open(const std::string& kind, const std::string& arg = "") = 0;
    virtual void close() = 0;
    // Builds the open panel again from the current record (a selection of its own changed).
    virtual void rebuild() = 0;
    virtual bool is_open() const = 0;
    virtual const std::string& panel_kind() const = 0;
    virtual const std::string& panel_arg() const = 0;
    // A notice card: proto::NOTICE_INFO, NOTICE_OK or NOTICE_ERROR.
    virtual void notify(const std::string& text, int kind = proto::NOTICE_INFO) = 0;
    // Sends a request of the action vocabulary through the session (offline: the session's
    // error notice, nothing sent). A request equal to one still waiting for its answer (the
    // next account record or server notice, or REQUEST_TIMEOUT seconds) is dropped, so two
    // quick presses never buy twice. True when it was handed to the session.
    virtual bool request(const Json& req) = 0;
    static constexpr double REQUEST_TIMEOUT = 3.0;

    // Decoded icons, cached per id with failures (null) cached too: an item's "icon" asset
    // path (WebP), and the menu icon "custom/menu/<id>.png" under the asset root.
    virtual TextureRef _item_icon(const std::string& id) = 0;
    virtual TextureRef _menu_icon(const std::string& id) = 0;
};

}  // namespace vel
