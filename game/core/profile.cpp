/*
 * Keeps the player's look, device token, item catalogue and money for the process. start() loads
 * the look and catalogue and resets the rest, while the token is read or created on first request.
 * Money has two sources: the wallet in the account data when there is one, otherwise an offline
 * amount held in memory. Spending goes through the network callbacks when they report a
 * connection. Only the look and the token are written to disk here.
 */
#include "game/core/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "engine/core/log.h"
#include "engine/crypto/random.h"
#include "engine/crypto/sha256.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"

namespace vel {
namespace {

constexpr mode_t OWNER_ONLY = 0600;
constexpr uint64_t MAX_JSON_BYTES = 64ull << 20;

std::string_view trim_space(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Characters, not bytes: UTF-8 continuation bytes do not count.
size_t char_count(std::string_view s) {
    return size_t(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Text that cannot be read or does not parse as an object gives an empty object, so callers need
// no error path.
Json read_object(const std::string& path) {
    auto text = os::read_file(path, MAX_JSON_BYTES);
    if (!text) return Json::object();
    auto j = parse_json_object(*text);
    return j ? std::move(*j) : Json::object();
}

int64_t add_saturated(int64_t a, int64_t b) {
    int64_t r = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of b tells which
    // limit was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

}  // namespace

ProfileStore& Game() {
    static ProfileStore store;
    return store;
}

ProfileStore::ProfileStore() {
    start();
}

std::string ProfileStore::profile_path() {
    return os::user_path("profile.json");
}
std::string ProfileStore::token_path() {
    return os::user_path("account.key");
}
std::string ProfileStore::economy_path() {
    return os::res_path("config/economy.json");
}

void ProfileStore::start() {
    Json profile = read_object(profile_path());
    // A look that is not an object is replaced by an empty one, which has_character() reports as
    // no character.
    const Json& l = json_at(profile, "look");
    look = l.is_object() ? l : Json::object();
    eco = read_object(economy_path());
    account = Json::object();
    offline_wallet_ = OFFLINE_START_MONEY;
    token_.clear();
}

std::string ProfileStore::device_token() {
    if (!token_.empty()) return token_;
    const std::string path = token_path();
    if (auto text = os::read_file(path, 4096)) {
        std::string_view t = trim_space(*text);
        // A stored token that is too short after trimming is passed over, and the new one below
        // overwrites it.
        if (char_count(t) >= MIN_TOKEN_CHARS) {
            token_ = std::string(t);
            // A token file left readable by others is narrowed to its owner.
            if (auto mode = os::file_mode(path); mode && (*mode & 077))
                ::chmod(path.c_str(), OWNER_ONLY);
            return token_;
        }
    }
    auto bytes = secure_random(TOKEN_BYTES);
    if (!bytes) {
        warnf("profile: no secure random source for the device token");
        // Nothing is cached on this path, so the next call tries again; callers must expect an
        // empty token.
        return {};
    }
    // Cached before the write, so later calls return the same token even if the file cannot be
    // saved.
    token_ = to_hex(*bytes);
    if (!os::write_file_atomic(path, token_, OWNER_ONLY))
        warnf("profile: cannot write {}; the device token lasts for this run only", path);
    return token_;
}

bool ProfileStore::has_character() const {
    return look.is_object() && look.contains("gender");
}

void ProfileStore::set_look(const Json& new_look) {
    if (!new_look.is_object()) return;
    look = new_look;
    save();
}

void ProfileStore::server_look(const Json& server_copy) {
    // A copy without "gender" is ignored, so it cannot replace a look that already makes a
    // character.
    if (!server_copy.is_object() || !server_copy.contains("gender")) return;
    const bool had = has_character();
    look = server_copy;
    save();
    // Emitted only when this copy gives the player a character for the first time, and after the
    // look is stored, so listeners can read it.
    if (!had) look_loaded.emit();
}

bool ProfileStore::online() const {
    // Both callbacks must be set before the connection is asked about; add_money() relies on this
    // when it calls net_action unchecked.
    return net_is_online && net_action && net_is_online();
}

int64_t ProfileStore::money() const {
    if (account.is_object() && !account.empty())
        return json_int(account, "wallet", offline_wallet_);
    return offline_wallet_;
}

void ProfileStore::add_money(int64_t amount) {
    if (amount < 0 && online()) {
        // The request carries a positive amount. The lowest int64 has no positive counterpart, so
        // it becomes the highest value instead of overflowing.
        const int64_t pay = amount == std::numeric_limits<int64_t>::min()
                                ? std::numeric_limits<int64_t>::max()
                                : -amount;
        net_action(Json{{"a", "pay"}, {"amount", pay}});
        if (account.is_object() && !account.empty() && json_at(account, "wallet").is_number()) {
            const int64_t wallet = json_int(account, "wallet", 0);
            // The local copy is lowered at once, so money() shows the payment without waiting for
            // new account data. It stops at 0: a wallet of 100 less 250 gives 0.
            account["wallet"] = std::max<int64_t>(0, add_saturated(wallet, amount));
        }
        return;
    }
    offline_wallet_ = std::max<int64_t>(0, add_saturated(offline_wallet_, amount));
}

bool ProfileStore::save() const {
    Json j = Json::object();
    // Only the look goes into the file; the account data and the offline wallet are not saved.
    j["look"] = look;
    return os::write_file_atomic(profile_path(), json_dump(j));
}

Json ProfileStore::item(std::string_view id) const {
    const Json& it = json_at(json_at(eco, "items"), id);
    if (!it.is_null()) return it;
    // An id missing from the catalogue still gets an entry, with the id itself as its name.
    return Json{{"name", std::string(id)}};
}

const Json& ProfileStore::items() const {
    // Static because a reference is returned. The other result refers into account, so it must not
    // be kept across a change to it.
    static const Json empty = Json::object();
    const Json& it = json_at(account, "items");
    return it.is_object() ? it : empty;
}

std::string ProfileStore::fmt(int64_t amount) {
    // Unsigned magnitude: the most negative amount has no positive counterpart.
    uint64_t mag = amount < 0 ? uint64_t(0) - uint64_t(amount) : uint64_t(amount);
    std::string digits = std::to_string(mag);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever a multiple of three digits remains: 1234567 becomes "$ 1.234.567"
        // and -1500 becomes "-$ 1.500". The test on i prevents a leading dot.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back('.');
        grouped.push_back(digits[i]);
    }
    return (amount < 0 ? "-$ " : "$ ") + grouped;
}

}  // namespace vel
