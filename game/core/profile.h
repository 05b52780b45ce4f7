#pragma once
// The player profile store: the process-wide `Game`, alive from first use to program exit,
// across the launcher and the game scene. It holds the look record (saved in "profile.json"
// in the per-user data directory), the device token ("account.key", readable and writable by
// the owning user only), the server's account record, the economy file (packaged
// "config/economy.json") and the money rules, and formats money for display.
//
// Reach it with Game(). Main thread only.
//
// The network session is not a dependency of this module: it plugs in through net_is_online
// and net_action (both needed for online behaviour; unset means offline; the session sets
// both from its first use) and it replaces `account` whole on every account update and
// empties it when the session ends.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/json.h"
#include "engine/core/signal.h"

namespace vel {

class ProfileStore {
  public:
    static constexpr int64_t OFFLINE_START_MONEY = 5000;
    static constexpr size_t MIN_TOKEN_CHARS = 16;  // shorter stored tokens are replaced
    static constexpr size_t TOKEN_BYTES = 24;      // a new token is these bytes as hex

    ProfileStore();

    // Reads the profile and economy files again and resets everything else (empty account,
    // offline wallet back to its start value, token forgotten). Runs on first use of Game();
    // tests call it after pointing the per-user data directory somewhere fresh.
    void start();

    Json look = Json::object();     // the look record; empty until a character exists
    Json account = Json::object();  // the last account record; empty while not logged in
    Json eco = Json::object();      // the economy file; empty when missing or not an object

    std::function<bool()> net_is_online;
    std::function<void(const Json& request)> net_action;

    // Raised when the server supplies a look while none existed.
    Signal<> look_loaded;

    // The device token: read from the token file (trimmed), or made afresh when that holds
    // fewer than MIN_TOKEN_CHARS characters or is missing; cached for the process. Never log
    // or show it. Empty only when the system's secure random source fails.
    std::string device_token();

    bool has_character() const;
    // Stores a copy of the look (an object; anything else is ignored) and saves the profile.
    void set_look(const Json& new_look);
    // Adopts the server's copy of our look: ignored without "gender"; otherwise stores and
    // saves it, and raises look_loaded when there was no character before.
    void server_look(const Json& server_copy);

    // Money: the account's "wallet" while an account record is present (the offline wallet
    // when it lacks one), else the offline wallet.
    int64_t money() const;
    // Online and negative: sends {"a": "pay", "amount": -amount} and lowers the account's
    // wallet at once (not below 0) until the next record. Otherwise the offline wallet moves
    // by amount, not below 0.
    void add_money(int64_t amount);

    // Writes {"look": look}; false when the file cannot be written.
    bool save() const;

    // The economy file's "items" entry for id, or {"name": id} when there is none.
    Json item(std::string_view id) const;
    // The account record's "items" (item id -> count), or an empty object.
    const Json& items() const;

    // "$ 12.000", "-$ 1.500", "$ 0".
    static std::string fmt(int64_t amount);

    static std::string profile_path();
    static std::string token_path();
    static std::string economy_path();

  private:
    bool online() const;

    int64_t offline_wallet_ = OFFLINE_START_MONEY;
    std::string token_;
};

// The process-wide profile store.
ProfileStore& Game();

}  // namespace vel
