// The phone: text messages, the public post feed and the police terminal.
#include "game/records/account.h"
#include "server/actions.h"
#include "server/text_clean.h"

namespace vel::server {

using namespace proto;

constexpr double SMS_GAP = 3.0;  // seconds between two messages of one sender

// Strips spaces, tabs and line breaks at both ends: two spaces, "ab" and one space give a = 2, b =
// 3 and a length of 2. Text of nothing else returns early, since there is no first index to cut
// from.
static std::string trimmed(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool act_sms(Outcome& o, const Json& req) {
    std::string to = trimmed(json_str(req, "to"));
    std::string text = clean_player_text(json_str(req, "text"), 200);
    if (text.empty()) return o.fail("Escreva uma mensagem.");
    if (!valid_name(to)) return o.fail("Nome inválido. Use Nome_Sobrenome.");
    if (to == o.actor.acct.name) return o.fail("Você não pode mandar mensagem para si mesmo.");
    ServerCore& s = o.server;
    if (s.now() - o.actor.last_sms < SMS_GAP) return o.fail("Espere um pouco para mandar outra.");
    AccountRow* other = o.account(to);
    if (!other) return o.fail("Nenhum cidadão com o nome " + display_name(to) + ".");
    // Each inbox takes messages at a bounded rate, whoever sends them.
    TokenBucket& inbox = s.inbox_rate(to);
    // This only asks the bucket; the take waits in the callback below. The bucket is fetched after
    // the account check, so a name with no account never reaches inbox_rate.
    if (!inbox.ready(s.now()))
        return o.fail("A caixa de mensagens de " + display_name(to) + " está cheia. Tente depois.");
    o.mark_message();
    o.add_message({o.actor.acct.name, to, text, s.unix_now()});
    o.ok("Mensagem enviada.");
    // The sender's timer and the inbox bucket change in this callback, so the refusals above use
    // up neither limit. It holds references: the server, the player and the bucket must still
    // exist when it runs.
    o.then([&s, &p = o.actor, &inbox] {
        p.last_sms = s.now();
        inbox.take(s.now());
    });
    o.notice_to(other->id, NOTICE_INFO,
                "Nova mensagem de " + display_name(o.actor.acct.name) + ".");
    return true;
}

bool act_tweet(Outcome& o, const Json& req) {
    std::string text = clean_player_text(json_str(req, "text"), 140);
    if (text.empty()) return o.fail("Escreva alguma coisa.");
    if (o.server.now() - o.actor.last_tweet < 10) return o.fail("Espere um pouco para tweetar.");
    o.mark_message();
    // Set in a callback as in act_sms, so a refused post does not restart the 10 second wait.
    o.then([&s = o.server, &p = o.actor] { p.last_tweet = s.now(); });
    o.add_post({o.actor.acct.name, text, o.server.unix_now()});
    o.ok("Tweet publicado.");
    return true;
}

// Reads the row and the store and edits neither. Vehicles that are not an array give an empty
// plate list, a car without a plate shows as "-", and groups holds one faction name, not a list.
Json mdt_record(ServerCore& server, const AccountRow& row) {
    Json plates = Json::array();
    const Json& cars = json_at(row.data, "vehicles");
    if (cars.is_array())
        for (const Json& c : cars)
            plates.push_back(json_str(c, "plate", "-"));
    Json records = Json::array();
    for (const auto& r : server.store().records_of(row.id, 20))
        records.push_back(Json{{"k", r.kind}, {"t", r.text}, {"by", r.by}, {"at", r.at}});
    return Json{{"name", row.name},
                {"wanted", json_bool(row.data, "wanted")},
                {"plates", std::move(plates)},
                {"groups", json_str(json_at(row.data, "org"), "name")},
                {"records", std::move(records)}};
}

bool act_mdt(Outcome& o, const Json& req) {
    if (!o.server.in_group(o.actor, "police")) return o.fail("Acesso restrito à polícia.");
    std::string name = trimmed(json_str(req, "name"));
    if (!valid_name(name)) return o.fail("Nome inválido. Use Nome_Sobrenome.");
    AccountRow* row = o.account(name);
    if (!row) return o.fail("Nenhum cidadão com o nome " + display_name(name) + ".");
    // The record travels as an effect: applied() sends a record to an online account with a
    // non-empty effect, so the handler returns true although it edits no account.
    o.fx()["mdt"] = mdt_record(o.server, *row);
    return true;
}

}  // namespace vel::server
