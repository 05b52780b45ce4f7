// Work and crime: jobs and races along their routes, robberies, laundering, and the hospital.
#include <random>

#include "game/records/account.h"
#include "server/actions.h"

namespace vel::server {

using namespace proto;

static Json job_fx(const JobRun& run) {
    if (run.id.empty()) return Json::object();
    return Json{{"id", run.id}, {"idx", run.idx}, {"earned", run.earned}};
}

static int64_t random_between(int64_t lo, int64_t hi) {
    static std::mt19937_64 rng(std::random_device{}());
    if (hi < lo) std::swap(lo, hi);
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
}

bool act_job_start(Outcome& o, const Json& req) {
    const JobDef* job = o.server.eco().job(json_str(req, "job"));
    if (!job) return o.fail("Emprego não encontrado.");
    if (!o.actor.job.id.empty()) return o.fail("Você já está trabalhando. Use /sairemprego.");
    if (!o.actor.has_pos || distance(o.actor.pos, job->start) > SERVICE_RANGE)
        return o.fail("Vá até o ponto do emprego.");
    JobRun run{job->id, 0, 0, o.server.now()};
    o.fx()["job"] = job_fx(run);
    if (job->vehicle) o.fx()["work_vehicle"] = true;
    o.then([&p = o.actor, run] { p.job = run; });
    o.ok(job->race ? fmt::format("Corrida iniciada! Você tem {:.0f} segundos.", job->timer)
                   : "Você começou a trabalhar: " + job->name + ". Siga o GPS.");
    return true;
}

void end_job(Outcome& o) {
    const JobDef* job = o.server.eco().job(o.actor.job.id);
    o.fx()["job"] = Json::object();
    if (job && job->vehicle) o.fx()["work_vehicle"] = false;
    o.then([&p = o.actor] { p.job = JobRun{}; });
}

bool act_job_stop(Outcome& o, const Json&) {
    if (o.actor.job.id.empty()) return o.fail("Você não está trabalhando.");
    end_job(o);
    o.notice(NOTICE_INFO, "Você saiu do emprego.");
    return true;
}

bool act_job_point(Outcome& o, const Json&) {
    JobRun run = o.actor.job;
    const JobDef* job = o.server.eco().job(run.id);
    if (!job) return o.fail("Você não está trabalhando.");
    double now = o.server.now();
    if (job->race && job->timer > 0 && now - run.started > job->timer) {
        // The job ends for real: the client gets the empty run and loses the work car.
        end_job(o);
        o.notice(NOTICE_ERROR, "Tempo esgotado! Corrida encerrada.");
        return true;
    }
    const Vec3d& point = job->route[size_t(run.idx) % job->route.size()];
    double radius = (job->race ? 12.0 : 9.0) + 4.0;  // a little slack for latency
    if (!o.actor.has_pos || distance_xz(o.actor.pos, point) > radius)
        return o.fail("Você ainda não chegou ao ponto.");
    // One point a second at most: the client repeats its request every 1.5 s while inside.
    if (now - o.actor.last_job_point < 1.0) return false;
    o.then([&p = o.actor, now] { p.last_job_point = now; });
    run.idx += 1;
    if (!add_money(o, o.me(), "wallet", job->pay)) return false;
    run.earned += job->pay;
    if (job->race) {
        if (size_t(run.idx) >= job->route.size()) {
            if (job->prize > 0 && !add_money(o, o.me(), "wallet", job->prize)) return false;
            o.ok(fmt::format("Corrida concluída em {:.0f}s! Prêmio: {}.", now - run.started,
                             money_text(job->prize + run.earned)));
            end_job(o);
            return true;
        }
        o.notice(NOTICE_INFO, fmt::format("Checkpoint {}/{}", run.idx, job->route.size()));
    } else {
        // Deliveries go round the route for as long as the player keeps working.
        o.ok(fmt::format("Entrega feita! +{}", money_text(job->pay)));
    }
    o.fx()["job"] = job_fx(run);
    o.then([&p = o.actor, run] { p.job = run; });
    return true;
}

static std::string dirty_item(const Economy& eco) {
    return json_str(json_at(eco.data(), "rules"), "dirty_item", "dinheiro_sujo");
}

static size_t police_online(ServerCore& s) {
    size_t n = 0;
    for (Player* p : s.players())
        if (s.in_group(*p, "police")) ++n;
    return n;
}

// The alert goes out once the crime has been written.
static void alert_police(Outcome& o, const std::string& text) {
    o.then([&s = o.server, text] {
        for (Player* p : s.players())
            if (s.in_group(*p, "police")) s.system_line(*p, "[190] " + text);
    });
}

// A crime at a spot: place, weapon or item, police on duty and cooldowns are checked by the
// caller; this pays the loot in dirty money and files the record.
static bool pay_loot(Outcome& o, const char* rule_min, int64_t def_min, const char* rule_max,
                     int64_t def_max, const std::string& record) {
    const Economy& eco = o.server.eco();
    int64_t loot = random_between(eco.rule_int(rule_min, def_min), eco.rule_int(rule_max, def_max));
    if (loot <= 0) loot = 1;
    std::string item = dirty_item(eco);
    if (bag_count(json_at(o.me(), "items"), item) > MONEY_MAX - loot)
        return o.fail("Limite de dinheiro atingido.");
    bag_add(o.me()["items"], item, loot);
    o.me()["wanted"] = true;
    o.add_record({o.actor.acct.id, "Roubo", record, "Sistema", o.server.unix_now()});
    o.ok(fmt::format("Você levou {} em dinheiro sujo. Lave no Mercado Negro!", money_text(loot)));
    return true;
}

// Refuses while the named cooldown runs; starts it once the outcome is applied.
static bool cooldown_ok(Outcome& o, const std::string& key, double seconds, const char* text) {
    auto& cds = o.server.cooldowns();
    auto it = cds.find(key);
    if (it != cds.end() && o.server.now() < it->second) return o.fail(text);
    o.then([&cds, key, until = o.server.now() + seconds] { cds[key] = until; });
    return true;
}

// The item of each weapon of the weapon wheel (index 0 is the fist).
static const char* weapon_item(int index) {
    static const char* ITEMS[] = {"", "pistola", "smg", "rifle", "escopeta"};
    return index > 0 && index < 5 ? ITEMS[index] : "";
}

bool act_rob(Outcome& o, const Json&) {
    ServerCore& s = o.server;
    std::optional<Vec3d> store = s.nearest_spot(o.actor, "loja", SERVICE_RANGE);
    if (!store) return o.fail("Você precisa estar em uma loja.");
    // The weapon in hand is the client's word; the backpack must hold it when the economy
    // sells it.
    int weapon = o.actor.state.weapon;
    std::string gun = weapon_item(weapon);
    if (weapon == 0 ||
        (!s.eco().item(gun).is_null() && bag_count(json_at(o.me(), "items"), gun) < 1))
        return o.fail("Você precisa de uma arma na mão.");
    if (int64_t(police_online(s)) < s.eco().rule_int("rob_police_min", 0))
        return o.fail("Não há policiais suficientes em serviço.");
    std::string key = fmt::format("rob:{:.0f},{:.0f}", (*store)[0], (*store)[2]);
    if (!cooldown_ok(o, "rob_player:" + o.actor.acct.name, s.eco().rule("rob_player_cooldown", 300),
                     "Você roubou há pouco tempo. Espere a poeira baixar."))
        return false;
    if (!cooldown_ok(o, key, s.eco().rule("rob_cooldown", 600), "Essa loja foi roubada há pouco."))
        return false;
    alert_police(o, fmt::format("Roubo em andamento na Loja de Departamento ({:.0f}, {:.0f}).",
                                (*store)[0], (*store)[2]));
    return pay_loot(o, "rob_min", 300, "rob_max", 1500, "Roubo a loja de departamento");
}

bool act_rob_bank(Outcome& o, const Json&) {
    ServerCore& s = o.server;
    if (!s.near_spot(o.actor, {"banco"}, SERVICE_RANGE))
        return o.fail("Você precisa estar no banco.");
    if (bag_count(json_at(o.me(), "items"), "c4") < 1)
        return o.fail("Você precisa de C4 para abrir o cofre.");
    if (int64_t(police_online(s)) < s.eco().rule_int("rob_bank_police_min", 0))
        return o.fail("Não há policiais suficientes em serviço.");
    if (!cooldown_ok(o, "rob_bank", s.eco().rule("rob_bank_cooldown", 1800),
                     "O cofre foi assaltado há pouco. Tente mais tarde."))
        return false;
    bag_add(o.me()["items"], "c4", -1);
    alert_police(o, "Assalto ao cofre do Banco Central!");
    return pay_loot(o, "rob_bank_min", 5000, "rob_bank_max", 15000, "Assalto ao Banco Central");
}

bool act_launder(Outcome& o, const Json&) {
    ServerCore& s = o.server;
    if (!s.near_spot(o.actor, {"mercado_negro"}, SERVICE_RANGE))
        return o.fail("Você precisa estar no Mercado Negro.");
    std::string item = dirty_item(s.eco());
    int64_t dirty = bag_count(json_at(o.me(), "items"), item);
    if (dirty <= 0) return o.fail("Você não tem dinheiro sujo.");
    int64_t batch = std::min(dirty, std::max<int64_t>(1, s.eco().rule_int("launder_max", 10000)));
    double rate = std::clamp(s.eco().rule("launder_rate", 0.7), 0.0, 1.0);
    int64_t clean = int64_t(double(batch) * rate);
    if (!cooldown_ok(o, "launder:" + o.actor.acct.name, s.eco().rule("launder_cooldown", 60),
                     "Espere um pouco antes de lavar mais dinheiro."))
        return false;
    if (!add_money(o, o.me(), "wallet", clean)) return false;
    bag_add(o.me()["items"], item, -batch);
    o.ok(fmt::format("Você lavou {} e recebeu {}.", money_text(batch), money_text(clean)));
    return true;
}

bool act_respawn(Outcome& o, const Json&) {
    ServerCore& s = o.server;
    // The hospital is for the unconscious (the health the server has sent down to 0), and gives
    // no more than a paramedic would: a revive and the trip, never food or drink. Nobody leaves
    // custody through it.
    if (o.actor.cuffed) return o.fail("Você está algemado.");
    if (json_real(o.me(), "jail", 0) > 0) return o.fail("Você está preso.");
    if (o.actor.health > 0) return o.fail("Você não está desacordado.");
    if (s.now() - o.actor.last_respawn < 20) return o.fail("Aguarde para ir ao hospital.");
    Json& d = o.me();
    Vec3d to = s.hospital_for(o.actor);
    int64_t fee = std::min(account_wallet(d), s.eco().rule_int("hospital_fee", 0));
    if (fee > 0 && !add_money(o, d, "wallet", -fee)) return false;
    o.fx()["revive"] = true;
    o.fx()["teleport"] = vec3_json(to);
    o.then([&s, &p = o.actor, to] {
        p.last_respawn = s.now();
        s.teleport(p, to);
    });
    o.notice(NOTICE_INFO,
             fee > 0 ? fmt::format("Você foi levado ao hospital. Conta: {}.", money_text(fee))
                     : "Você foi levado ao hospital.");
    return true;
}

}  // namespace vel::server
