// Chat and the server's chat commands, one table of them.
#include <charconv>

#include "engine/core/log.h"
#include "game/records/account.h"
#include "server/actions.h"
#include "server/core.h"
#include "server/outcome.h"
#include "server/text_clean.h"

namespace vel::server {

using namespace proto;

namespace {

constexpr double TOUCH_RANGE = 3.0;  // cuffs, searches, hoods and revives are at arm's length

// Splits "word rest" at the first space.
std::pair<std::string, std::string> split(const std::string& s) {
    // Extra spaces between the two parts are skipped, but later ones are kept: "/me  a  b" gives
    // "/me" and "a  b". Without a rest, or with only spaces after the word, the second part is
    // empty.
    size_t sp = s.find(' ');
    if (sp == std::string::npos) return {s, ""};
    size_t rest = s.find_first_not_of(' ', sp);
    return {s.substr(0, sp), rest == std::string::npos ? "" : s.substr(rest)};
}

// The whole text must be a number that fits: "12x", "+5", an empty text and an overflowing value
// all give nullopt. "-3" is accepted, so callers check the range themselves.
std::optional<int64_t> to_int(const std::string& s) {
    int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Built on the stack for one incoming line, with references to the server and the speaker.
// Anything that runs later must not hold on to it.
struct Chat {
    ServerCore& s;
    Player& p;

    // Each line is encoded once and its one packet shared by every receiver.
    void to_range(uint8_t kind, const std::string& text, double range) {
        // The sender is included even without a known position, so players see their own line.
        // Anyone else needs a position on both sides to be measured.
        std::vector<Player*> to;
        for (Player* o : s.roster())
            if (o == &p || (p.has_pos && o->has_pos && distance(o->pos, p.pos) <= range))
                to.push_back(o);
        s.send_many(to, CH_CHAT, true, make_server_chat({p.id, kind, p.acct.name, text}));
    }

    void to_all(uint8_t kind, const std::string& text) {
        s.send_many(s.roster(), CH_CHAT, true, make_server_chat({p.id, kind, p.acct.name, text}));
    }

    void error(const std::string& text) { s.notice(p, NOTICE_ERROR, text); }
    void info(const std::string& text) { s.notice(p, NOTICE_INFO, text); }

    // The target of a command: the player named (name or id) or, without a name, the nearest
    // one within range.
    Player* target(const std::string& arg, double range) {
        // On nullptr the player has already been told why, so callers return without a message of
        // their own.
        Player* t = nullptr;
        if (arg.empty()) {
            t = s.nearest_player(p, range);
            if (!t) error("Ninguém perto o bastante.");
            return t;
        }
        // The bounds are checked before the cast to 16 bits, where 65537 would otherwise wrap to
        // player 1. A number outside them falls through to the search by name.
        if (auto id = to_int(arg); id && *id > 0 && *id <= 65535)
            t = s.player_by_id(uint16_t(*id));
        else
            t = s.player_by_name(arg);
        // Nobody can be the target of their own command, whether by name or by id.
        if (!t || t == &p) {
            error("Jogador não encontrado.");
            return nullptr;
        }
        // A range of 0 turns the distance check off, which is how /soltar reaches a prisoner from
        // anywhere. It makes sense only with a name or id given.
        if (range > 0 && (!t->has_pos || !p.has_pos || distance(t->pos, p.pos) > range)) {
            error("Chegue mais perto de " + display_name(t->acct.name) + ".");
            return nullptr;
        }
        return t;
    }

    void call(std::string_view flag, const char* tag, const char* role, const std::string& text) {
        std::string line = fmt::format("[{}] {} (id {}): {}", tag, display_name(p.acct.name), p.id,
                                       text.empty() ? "pedido de ajuda" : text);
        // Only components 0 and 2, the ground plane, are shown; a caller without a position still
        // gets the call through.
        if (p.has_pos) line += fmt::format(" ({:.0f}, {:.0f})", p.pos[0], p.pos[2]);
        // Counts the receivers, so that the caller learns whether anybody on duty got the message.
        size_t n = 0;
        for (Player* o : s.players())
            if (s.in_group(*o, flag)) {
                s.system_line(*o, line);
                ++n;
            }
        if (n == 0)
            error(fmt::format("Nenhum {} em serviço no momento.", role));
        else
            s.notice(p, NOTICE_OK, fmt::format("Chamado enviado ({} em serviço).", n));
    }

    void show_id() {
        to_range(CHAT_ME,
                 fmt::format("mostra o RG: {} (passaporte {})", display_name(p.acct.name), p.id),
                 10.0);
    }

    // Any text not listed here counts as open to everyone, so a new kind of permission in the
    // table needs its own branch here, and a message in refusal().
    bool allowed(std::string_view who) {
        if (who == "police") return s.in_group(p, "police");
        if (who == "medic") return s.in_group(p, "medic");
        if (who == "leader") return json_bool(json_at(p.acct.data, "org"), "leader");
        return true;
    }

    // --- the commands ---
    // Every line of the global chat reaches everyone online, so the lines of all players
    // together are bounded too.
    void ooc(const std::string& rest) {
        // Tested before take_ooc, so that an empty /o does not draw on the allowance that all
        // players share.
        if (rest.empty()) return;
        if (!s.take_ooc())
            return error("O chat global está movimentado. Tente de novo em instantes.");
        to_all(CHAT_OOC, rest);
    }
    void me(const std::string& rest) {
        if (!rest.empty()) to_range(CHAT_ME, rest, CHAT_RANGE);
    }
    void do_(const std::string& rest) {
        if (!rest.empty()) to_range(CHAT_DO, rest, CHAT_RANGE);
    }
    void call_medic(const std::string& rest) { call("medic", "192", "paramédico", rest); }
    void call_police(const std::string& rest) { call("police", "190", "policial", rest); }
    void call_mechanic(const std::string& rest) { call("mechanic", "Mecânico", "mecânico", rest); }
    void rg(const std::string&) { show_id(); }
    void freq(const std::string& rest);
    void radio(const std::string& rest);
    void faction(const std::string& rest);
    void recruit(const std::string& rest) { membership(rest, true); }
    void dismiss(const std::string& rest) { membership(rest, false); }
    void membership(const std::string& rest, bool recruit);
    void cuff(const std::string& rest);
    void search(const std::string& rest);
    void fine(const std::string& rest);
    void arrest(const std::string& rest) { jail(rest, true); }
    void release(const std::string& rest) { jail(rest, false); }
    void jail(const std::string& rest, bool arrest);
    void revive(const std::string& rest);
    void hood(const std::string& rest);
    void quit_job(const std::string&) {
        // Goes through the same action the client can request, so the job ends in one way only.
        // The result of find_action is dereferenced directly, which means "job_stop" must stay
        // registered.
        run_action(s, p, *find_action("job_stop"), Json{{"a", "job_stop"}});
    }
    void help(const std::string&);

    void run(const std::string& line);
};

// The chat commands: who may use each ("" anyone, "police", "medic", "leader" of a faction), its
// handler and its line in /ajuda.
struct Command {
    std::string_view name, who;
    void (Chat::*handler)(const std::string& rest);
    std::string_view help;
};

// The order here is the order of /ajuda. Names are compared whole, so "/r" and "/rg" do not clash,
// and the first match wins.
const Command COMMANDS[] = {
    {"/o", "", &Chat::ooc, "/o texto: chat global fora do personagem"},
    {"/me", "", &Chat::me, "/me ação: o que seu personagem faz"},
    {"/do", "", &Chat::do_, "/do descrição: o ambiente ou a situação"},
    {"/rg", "", &Chat::rg, "/rg: mostra seu documento a quem está perto"},
    {"/190", "", &Chat::call_police, "/190 texto: chama a polícia"},
    {"/192", "", &Chat::call_medic, "/192 texto: chama um paramédico"},
    {"/mecanico", "", &Chat::call_mechanic, "/mecanico texto: chama um mecânico"},
    {"/freq", "", &Chat::freq, "/freq número: sintoniza o rádio (0 desliga)"},
    {"/r", "", &Chat::radio, "/r texto: fala no rádio"},
    {"/f", "", &Chat::faction, "/f texto: chat da sua facção"},
    {"/sairemprego", "", &Chat::quit_job, "/sairemprego: sai do emprego"},
    {"/capuz", "", &Chat::hood, "/capuz [nome]: põe ou tira o capuz de alguém algemado"},
    {"/recrutar", "leader", &Chat::recruit, "/recrutar Nome_Sobrenome: recruta para a facção"},
    {"/demitir", "leader", &Chat::dismiss, "/demitir Nome_Sobrenome: tira da facção"},
    {"/algemar", "police", &Chat::cuff, "/algemar [nome]: algema ou solta"},
    {"/revistar", "police", &Chat::search, "/revistar [nome]: revista alguém perto"},
    {"/multar", "police", &Chat::fine, "/multar Nome_Sobrenome valor motivo: aplica uma multa"},
    {"/prender", "police", &Chat::arrest, "/prender Nome_Sobrenome minutos: prende"},
    {"/soltar", "police", &Chat::release, "/soltar Nome_Sobrenome: solta da prisão"},
    {"/reviver", "medic", &Chat::revive, "/reviver [nome]: reanima alguém perto"},
    {"/ajuda", "", &Chat::help, "/ajuda: esta lista"},
};

// Leader is the fallback text; membership() also uses it for someone without a faction.
const char* refusal(std::string_view who) {
    if (who == "police") return "Só policiais podem fazer isso.";
    if (who == "medic") return "Só paramédicos podem fazer isso.";
    return "Só o líder da facção pode fazer isso.";
}

void Chat::run(const std::string& line) {
    auto [cmd, rest] = split(line);
    for (const auto& c : COMMANDS) {
        if (c.name != cmd) continue;
        // Permission is checked here once for every command, so the handlers do not repeat it. A
        // handler called from elsewhere would need its own check.
        if (!allowed(c.who)) return error(refusal(c.who));
        return (this->*c.handler)(rest);
    }
    error("Comando desconhecido: " + cmd + ". Veja /ajuda.");
}

void Chat::help(const std::string&) {
    // Players see only the commands they may use at this moment, as the same allowed() test
    // decides both the list and the use.
    for (const auto& c : COMMANDS)
        if (allowed(c.who)) s.system_line(p, std::string(c.help));
}

void Chat::freq(const std::string& rest) {
    auto f = to_int(rest);
    if (bag_count(json_at(p.acct.data, "items"), "radio") < 1)
        return error("Você não tem um rádio.");
    if (!f || *f < 0 || *f > 999) return error("Use /freq número (1 a 999, 0 desliga).");
    // The live player and the account data are set together so that they agree; /r reads the live
    // value.
    p.radio = int(*f);
    p.acct.data["radio"] = p.radio;
    info(p.radio ? fmt::format("Rádio na frequência {}.", p.radio) : "Rádio desligado.");
}

void Chat::radio(const std::string& rest) {
    // The item is checked again here and for each listener, because the frequency stays set after
    // a radio has left the backpack.
    if (p.radio <= 0 || bag_count(json_at(p.acct.data, "items"), "radio") < 1)
        return error("Ligue o rádio com /freq número.");
    if (rest.empty()) return;
    std::string l = fmt::format("[Rádio {}] {}: {}", p.radio, display_name(p.acct.name), rest);
    for (Player* o : s.players())
        if (o->radio == p.radio && bag_count(json_at(o->acct.data, "items"), "radio") > 0)
            s.system_line(*o, l);
}

void Chat::faction(const std::string& rest) {
    std::string org = json_str(json_at(p.acct.data, "org"), "name");
    if (org.empty()) return error("Você não está em uma facção.");
    if (rest.empty()) return;
    std::string l = fmt::format("[{}] {}: {}", org, display_name(p.acct.name), rest);
    // Membership is a matter of equal faction names in the account data. The name was tested for
    // being empty above; otherwise all players without a faction would match each other.
    for (Player* o : s.players())
        if (json_str(json_at(o->acct.data, "org"), "name") == org) s.system_line(*o, l);
}

void Chat::membership(const std::string& rest, bool recruit) {
    std::string name = json_str(json_at(p.acct.data, "org"), "name");
    if (name.empty()) return error(refusal("leader"));
    std::string who = split(rest).first;
    if (!valid_name(who))
        return error(fmt::format("Use {} Nome_Sobrenome.", recruit ? "/recrutar" : "/demitir"));
    if (who == p.acct.name) return error("Você não pode fazer isso consigo mesmo.");
    // Changes to the other account are gathered in the outcome, and commit() comes last. Each
    // refusal in between returns before reaching it.
    Outcome o(s, p);
    AccountRow* t = o.account(who);
    if (!t) return error("Nenhum cidadão com o nome " + display_name(who) + ".");
    std::string their = json_str(json_at(t->data, "org"), "name");
    if (recruit) {
        // Recruiting needs the person online, while dismissing works on the account alone and so
        // reaches absent members too.
        if (!s.player_by_name(who)) return error(display_name(who) + " precisa estar online.");
        if (!their.empty()) return error(display_name(who) + " já está em uma facção.");
        // New members start with leader false, so they cannot recruit or dismiss in turn.
        t->data["org"] = Json{{"name", name}, {"rank", "Membro"}, {"leader", false}};
        o.ok(display_name(who) + " agora faz parte da facção.");
        o.notice_to(t->id, NOTICE_OK, "Você foi recrutado para " + name + ".");
    } else {
        if (their != name) return error(display_name(who) + " não é da sua facção.");
        // Removing the whole entry, not just the name, also takes away rank and any leader flag,
        // which allowed() reads from the same place.
        t->data.erase("org");
        o.ok(display_name(who) + " foi demitido da facção.");
        o.notice_to(t->id, NOTICE_INFO, "Você foi demitido de " + name + ".");
    }
    o.commit();
}

void Chat::cuff(const std::string& rest) {
    Player* t = target(split(rest).first, TOUCH_RANGE);
    if (!t) return;
    // A toggle: the messages below read the flag after the change, so they describe the new state.
    s.set_cuffed(*t, !t->cuffed);
    s.notice(p, NOTICE_OK,
             (t->cuffed ? "Você algemou " : "Você soltou as algemas de ") +
                 display_name(t->acct.name) + ".");
    s.notice(*t, NOTICE_INFO, t->cuffed ? "Você foi algemado." : "Suas algemas foram retiradas.");
}

void Chat::search(const std::string& rest) {
    Player* t = target(split(rest).first, TOUCH_RANGE);
    if (!t) return;
    std::string list;
    const Json& items = json_at(t->acct.data, "items");
    // Guards the loop against an account with no items, which is then reported as "nada". Entries
    // are joined as "2x A, 1x B".
    if (items.is_object())
        for (auto it = items.begin(); it != items.end(); ++it)
            list += fmt::format("{}{}x {}", list.empty() ? "" : ", ", bag_count(items, it.key()),
                                s.eco().item_name(it.key()));
    s.notice(p, NOTICE_INFO, display_name(t->acct.name) + ": " + (list.empty() ? "nada" : list));
    s.notice(*t, NOTICE_INFO, "Você está sendo revistado.");
}

void Chat::fine(const std::string& rest) {
    // Two splits give name, amount and the rest as the reason: "X_Y 500 a b" becomes "X_Y", 500
    // and "a b". The reason may be left out and then gets a default.
    auto [who, tail] = split(rest);
    auto [amount_text, reason] = split(tail);
    auto amount = to_int(amount_text);
    if (!valid_name(who) || !amount || *amount <= 0 || *amount > 1000000)
        return error("Use /multar Nome_Sobrenome valor motivo.");
    Outcome o(s, p);
    // Looked up as an account and not as an online player, so a fine needs neither presence nor
    // closeness.
    AccountRow* t = o.account(who);
    if (!t || t->id == p.acct.id)
        return error("Nenhum cidadão com o nome " + display_name(who) + ".");
    int64_t left = *amount;
    // The bank is emptied before the wallet is touched. For a fine of 500 with 300 in the bank and
    // 1000 in the wallet, they end at 0 and 800.
    for (const char* field : {"bank", "wallet"}) {
        int64_t have = std::max<int64_t>(0, json_int(t->data, field, 0));
        int64_t take = std::min(have, left);
        t->data[field] = have - take;
        left -= take;
    }
    std::string why = reason.empty() ? "Infração" : reason;
    o.add_record({t->id, "Multa", fmt::format("{} ({})", why, money_text(*amount)), p.acct.name,
                  s.unix_now()});
    o.ok(fmt::format("Multa de {} aplicada a {}.", money_text(*amount), display_name(who)));
    o.notice_to(t->id, NOTICE_ERROR,
                fmt::format("Você foi multado em {}: {}.", money_text(*amount), why));
    o.commit();
}

void Chat::jail(const std::string& rest, bool arrest) {
    auto [who, tail] = split(rest);
    auto minutes = to_int(split(tail).first);
    // Only an arrest needs the minutes. On release the value may be absent, and no line of that
    // branch reads it.
    if (arrest && (!minutes || *minutes < 1 || *minutes > 120))
        return error("Use /prender Nome_Sobrenome minutos (1 a 120).");
    Player* t = target(who, arrest ? SERVICE_RANGE : 0);
    if (!t) return;
    Outcome o(s, p);
    AccountRow* row = o.account_of(*t);
    if (arrest) {
        // The sentence is stored in seconds: 10 minutes become 600. Anything above 0 means in
        // custody, which is what the release below tests.
        row->data["jail"] = double(*minutes * 60);
        row->data["wanted"] = false;
        o.add_record({row->id, "Prisão", fmt::format("Preso por {} minutos", *minutes), p.acct.name,
                      s.unix_now()});
    } else {
        if (json_real(row->data, "jail", 0) <= 0)
            return error(display_name(t->acct.name) + " não está preso.");
        row->data["jail"] = 0;
    }
    // Both directions drop the saved cuffs; the live flags are cleared in the callback further
    // down, and the client is told through the effects.
    row->data.erase("cuffed");
    Vec3d to = arrest ? s.jail_pos() : s.jail_exit();
    o.fx_of(row->id) = Json{{"teleport", vec3_json(to)}, {"cuffed", false}, {"hood", false}};
    o.ok(display_name(t->acct.name) + (arrest ? " foi preso." : " foi solto."));
    o.notice_to(
        row->id, arrest ? NOTICE_ERROR : NOTICE_OK,
        arrest ? fmt::format("Você foi preso por {} minutos.", *minutes) : "Você foi solto.");
    // The live player changes only when the outcome runs its callbacks. The server is captured by
    // its own reference because s alone would capture this, a Chat that lasts for a single line;
    // the target must still exist when this runs.
    o.then([&server = s, t, to] {
        t->cuffed = false;
        t->hooded = false;
        server.teleport(*t, to);
    });
    o.commit();
}

void Chat::revive(const std::string& rest) {
    Player* t = target(split(rest).first, TOUCH_RANGE);
    if (!t) return;
    // The revive is an effect sent to the target's client; nothing in the account is changed here.
    s.send_account(*t, Json{{"revive", true}});
    s.notice(p, NOTICE_OK, "Você reanimou " + display_name(t->acct.name) + ".");
    s.notice(*t, NOTICE_OK, "Você foi reanimado por " + display_name(p.acct.name) + ".");
}

void Chat::hood(const std::string& rest) {
    Player* t = target(split(rest).first, TOUCH_RANGE);
    if (!t) return;
    // Cuffs are needed only to put a hood on. One already worn can be taken off even after the
    // cuffs are gone.
    if (!t->cuffed && !t->hooded) return error("A pessoa precisa estar algemada.");
    // The item is asked for only when putting the hood on, and only if the economy defines it. It
    // is not used up.
    if (!t->hooded && !s.eco().item("capuz").is_null() &&
        bag_count(json_at(p.acct.data, "items"), "capuz") < 1)
        return error("Você precisa de um capuz.");
    t->hooded = !t->hooded;
    s.send_account(*t, Json{{"hood", t->hooded}});
    s.notice(p, NOTICE_OK, t->hooded ? "Você encapuzou a pessoa." : "Você tirou o capuz.");
}

}  // namespace

void ServerCore::handle_chat(Player& p, Bytes data) {
    auto text = read_chat(data);
    if (!text) return;
    std::string line = clean_player_text(*text, CHAT_MAX + 6);
    // Being muted stops commands as well as speech, since this comes before the two are told
    // apart.
    if (line.empty() || muted(p)) return;
    Chat chat{*this, p};
    if (line[0] == '/')
        chat.run(line);
    else
        chat.to_range(CHAT_LOCAL, line, CHAT_RANGE);
}

}  // namespace vel::server
