#pragma once
// One outcome of a request: working copies of every account, house, faction vault and stock
// entry it touches, the rows it adds, the notices and effects it answers with, and the changes
// of session state (job, timers, cooldowns) it makes once applied. Nothing reaches the live
// state until `commit` has written it all in one transaction; a refused or failed outcome
// changes nothing but its error notice.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/core.h"

namespace vel::server {

class Outcome {
  public:
    Outcome(ServerCore& server, Player& actor);

    ServerCore& server;
    Player& actor;

    Json& me() { return change_.accounts.at(actor.acct.id).data; }
    // A working copy of another account, online or stored; nullptr when none has that name.
    AccountRow* account(const std::string& name);
    AccountRow* account_of(Player& p);
    // A working copy of a house's state; nullopt when nobody owns it.
    std::optional<HouseRow>& house(const std::string& id);
    int64_t& faction_bank(const std::string& name);
    int64_t& stock(const std::string& shop, const std::string& item);
    void add_record(RecordRow r) { change_.records.push_back(std::move(r)); }
    void add_message(MessageRow m) { change_.messages.push_back(std::move(m)); }
    void add_post(PostRow p) { change_.posts.push_back(std::move(p)); }

    Json& fx() { return fx_[actor.acct.id]; }
    Json& fx_of(int64_t account) { return fx_[account]; }
    void notice(uint8_t kind, std::string text) {
        notices_.push_back({actor.acct.id, kind, std::move(text)});
    }
    void notice_to(int64_t account, uint8_t kind, std::string text) {
        notices_.push_back({account, kind, std::move(text)});
    }
    void ok(std::string text) { notice(proto::NOTICE_OK, std::move(text)); }
    // Runs f once the outcome is applied (session state that is not stored: the job, timers).
    void then(std::function<void()> f) { then_.push_back(std::move(f)); }
    // Marks a text message or post, which has a write budget of its own.
    void mark_message() { message_ = true; }
    // Refuses the request with an error notice; returns false so handlers can `return o.fail(..)`.
    bool fail(std::string text);

    // Writes and applies; on a storage failure nothing changes and the actor is told. Returns
    // whether the outcome was applied, or (a store writing in the background) queued to be.
    bool commit();
    // Sends only the notices (for a refused request).
    void refuse();

    const Change& change() const { return change_; }
    const std::map<int64_t, Json>& effects() const { return fx_; }
    struct NoticeOut {
        int64_t account;
        uint8_t kind;
        std::string text;
    };
    const std::vector<NoticeOut>& notices() const { return notices_; }
    // Accounts whose data differs from the live copy, after commit.
    const std::vector<int64_t>& changed_accounts() const { return changed_; }
    bool houses_changed() const { return !change_.houses.empty(); }

  private:
    // Applies a written outcome, or tells the actor why it was not written.
    bool written(bool ok, bool conflict, const std::string& error);

    Change change_;
    std::map<int64_t, Json> fx_;
    std::vector<NoticeOut> notices_;
    std::vector<int64_t> changed_;
    std::vector<std::function<void()>> then_;
    std::map<int64_t, Json> bases_;  // stored data of accounts read here that nobody here holds
    bool message_ = false;
};

// Money as players read it: "$ 12.000", "-$ 1.500".
std::string money_text(int64_t amount);

}  // namespace vel::server
