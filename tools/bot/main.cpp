// velmora-bot: headless clients for load and soak tests. Each bot joins under a generated name
// and token, walks a scripted circle sending its state 10 times a second, chats and runs a few
// actions now and then, and the program prints one stats line at the end, with the bots' own
// loop lag so that a drop can be told apart from an overloaded bot process. The bots connect at
// a bounded rate, as players arriving do. Loopback only unless --allow-remote is given; the run
// always ends after --duration seconds.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/flags.h"
#include "engine/core/log.h"
#include "tools/bot/bot_client.h"

using namespace vel;
using namespace vel::proto;

namespace {

// Filled by main() before the threads start and only read afterwards, which is why they can share
// one instance without a lock.
struct Options {
    int count = 10;
    std::string host = "127.0.0.1";
    uint16_t port = PORT;
    double duration = 30;
    double chat_every = 20;    // seconds between chat lines per bot, 0 = never
    double action_every = 15;  // seconds between actions per bot, 0 = never
    double spread = 60;        // metres between the bots' circles
    int threads = 1;
    double ramp = 100;  // connections opened per second
    uint64_t seed = 1;
    std::string from;    // local address to send from, "" = any
    std::string chat;    // every chat line, "" = a rotation of local, /me, /o and /do lines
    bool stamp = false;  // carry the send time in the heading to measure snapshot age
    bool allow_remote = false;
};

// Uses the steady clock, so a change of the system time cannot disturb the ages computed from
// stamps.
uint64_t now_ms() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Writes seed * 100003 + i in base 26, lowest digit first, as one capital and six small letters.
// Seed 1 with i = 0 gives 100003 and so "Bot_Hyrfaaa". Neighbouring seeds lie 100003 apart, far
// more than the 4000 bots a run may have, so their names do not overlap.
std::string bot_name(uint64_t seed, int i) {
    std::string s = "Bot_";
    uint64_t v = seed * 100003 + uint64_t(i);
    s.push_back(char('A' + v % 26));
    v /= 26;
    for (int k = 0; k < 6; ++k) {
        s.push_back(char('a' + v % 26));
        v /= 26;
    }
    return s;
}

// Plain arithmetic on the seed and index gives 48 hex digits, the same on every run. It has to
// stay that way, along with bot_name(), for a seed to find its accounts again.
std::string bot_token(uint64_t seed, int i) {
    uint64_t a = seed * 0x9E3779B97F4A7C15ull + uint64_t(i), b = a ^ 0xD1B54A32D192ED03ull;
    return fmt::format("{:016x}{:016x}{:016x}", a, b * 31, a * 17 + b);
}

// Touched by a single driving thread during the run; main() reads the results only after joining
// the threads.
struct Bot {
    BotClient c;
    int index = 0;
    double cx = 0, cz = 0, phase = 0;
    double next_state = 0, next_chat = 0, next_action = 0, start_at = 0;
    bool started = false, hello_sent = false, start_failed = false;
    std::vector<uint32_t> ages;
};

// Compares text only, so "127.foo" would pass. main() therefore checks that the address parses as
// IPv4 as well.
bool is_loopback(const std::string& h) {
    return h.rfind("127.", 0) == 0 || h == "localhost";
}

// How late each pass over a thread's bots came: the bots' own lag.
struct LoopStats {
    // One sample for each pass except the first, in milliseconds, written only by the thread that
    // owns this object.
    std::vector<float> lag_ms;
};

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs one thread's bots in passes until t_end. Each pass starts the bots that are due, polls
// every started one without blocking, and sends what has fallen due for those welcomed. Times are
// seconds on the now_s() clock.
void drive(std::vector<Bot*> bots, const Options& o, double t0, double t_end, LoopStats* stats) {
    const char* CHATS[] = {"Bom dia!", "/me acena", "/o alguem viu meu carro?", "/do chove"};
    int k = 0;
    const auto nap = std::chrono::milliseconds(bots.size() > 100 ? 2 : 5);
    double planned = 0;  // when this pass should have started
    while (true) {
        double t = now_s();
        if (t >= t_end) break;
        // With a 5 ms nap, a pass that works for 12 ms makes the next one start at least 12 ms
        // late. The first pass has no planned time and gives no sample.
        if (planned > 0) stats->lag_ms.push_back(float(std::max(0.0, t - planned) * 1000));
        for (Bot* b : bots) {
            if (!b->started) {
                if (t < t0 + b->start_at) continue;
                b->started = true;
                // A failed start is only noted here. The bot never gets a welcome, so it stays
                // idle, and main() reports it after the run.
                b->start_failed = !b->c.start(o.host, o.port, o.from);
            }
            b->c.poll(0);
            // The hello goes out once, after the connect event, because ENet refuses packets on a
            // peer that is not connected yet.
            if (b->c.connected() && !b->hello_sent) {
                b->c.send_hello(bot_name(o.seed, b->index), bot_token(o.seed, b->index));
                b->hello_sent = true;
            }
            if (!b->c.welcome || b->c.dropped) continue;
            if (t >= b->next_state) {
                // Stepping from the due time rather than from t keeps the average at 10 a second
                // despite late passes. The lower bound limits catching up: after a stall of 1 s
                // the bot sends one extra state soon after, not ten.
                b->next_state = std::max(b->next_state + 0.1, t - 0.05);
                double a = b->phase + (t - t0) * 0.1;  // 4 m/s along a 40 m circle
                PlayerState s;
                s.x = float(b->cx + 40 * std::cos(a));
                s.y = 30.0f;
                s.z = float(b->cz + 40 * std::sin(a));
                // A stamp is the low 16 bits of the millisecond clock and wraps about every 65.5
                // s. It takes the place of the real heading.
                s.yaw = o.stamp ? uint16_t(now_ms() & 0xFFFF) : yaw_to_u16(a);
                s.anim = ANIM_WALK;
                b->c.send_state(s);
            }
            if (o.chat_every > 0 && t >= b->next_chat) {
                b->next_chat = t + o.chat_every;
                // k is shared by this thread's bots and advances only when a line of the rotation
                // is sent.
                b->c.send_chat(o.chat.empty() ? std::string(CHATS[(b->index + k++) % 4]) : o.chat);
            }
            if (o.action_every > 0 && t >= b->next_action) {
                b->next_action = t + o.action_every;
                // Built once, even if several threads get here together, and only read after that.
                // The choice also depends on k: while k is 0, bot 4 takes entry 4 % 3 = 1, the
                // deposit.
                static const Json ACTIONS[] = {{{"a", "pay"}, {"amount", 1}},
                                               {{"a", "deposit"}, {"amount", 10}},
                                               {{"a", "tweet"}, {"text", "passeando pela cidade"}}};
                b->c.send_action(ACTIONS[(b->index + k) % 3]);
            }
        }
        // The next pass is due a nap after this one started: the time a pass takes is lag too.
        planned = t + std::chrono::duration<double>(nap).count();
        std::this_thread::sleep_for(nap);
    }
    // Each bot is disconnected by the thread that drove it, before main() joins that thread.
    for (Bot* b : bots)
        b->c.leave();
}

}  // namespace

// Checks the options, lays out the bots, runs the threads to the end and sums up what the bots
// saw. The result is 0 only when every bot was welcomed, so a script can rely on the exit code.
int main(int argc, char** argv) {
    Options o;
    std::string server;
    Flags flags("velmora-bot", "headless protocol clients for load and soak tests");
    flags.integer("--count", &o.count, "N",
                  "bots (default 10; a default server takes about 60 new ones an hour from one "
                  "address, see the README)",
                  1, 4000);
    flags.text("--server", &server, "HOST:PORT",
               "server address (default 127.0.0.1:7777; loopback only unless --allow-remote)");
    flags.toggle("--allow-remote", &o.allow_remote, "allow a non-loopback server address");
    flags.number("--duration", &o.duration, "S", "seconds to run (default 30)", 1, 3600);
    flags.number("--chat-every", &o.chat_every, "S",
                 "seconds between chat lines per bot (0 = never, default 20)", 0, 86400);
    flags.number("--action-every", &o.action_every, "S",
                 "seconds between actions per bot (0 = never, default 15)", 0, 86400);
    flags.number("--spread", &o.spread, "M",
                 "metres between the bots' walking circles (default 60)", 0, 10000);
    flags.integer("--threads", &o.threads, "N", "threads driving the bots (default 1)", 1, 16);
    flags.number("--ramp", &o.ramp, "N", "connections opened per second (default 100)", 1, 100000);
    flags.text("--from", &o.from, "ADDR",
               "local loopback address to send from, e.g. 127.0.1.5 (default any)");
    flags.text("--chat", &o.chat, "TEXT",
               "every chat line is TEXT, e.g. \"/o oi\" for global chat (default: a rotation of "
               "local, /me, /o and /do lines)");
    flags.integer("--seed", &o.seed, "N", "name and token seed: the same seed reuses the accounts");
    flags.toggle("--stamp", &o.stamp,
                 "carry the send time in the heading, to measure snapshot age");
    flags.also_usage(
        "prints: [bot] bots= joined= rejected= dropped= snaps_per_bot_s= snap_age_ms_avg= "
        "snap_age_ms_p50= snap_age_ms_p95= in_bytes_per_bot_s= wire_in_bytes_per_bot_s= chats= "
        "notices= loop_lag_ms_p50= loop_lag_ms_p99= loop_lag_ms_max=\n"
        "The bots come from one address: a server with default limits lets about 60 new "
        "accounts an hour in from there. To load a local server, raise them, e.g. "
        "velmora-server --accounts-per-address 5000 --accounts-per-minute 5000, or send each "
        "bot process from its own loopback address with --from.");
    if (auto rc = flags.parse(argc, argv)) return *rc;
    if (!server.empty()) {
        auto colon = server.rfind(':');
        // Without a colon, rfind() gives npos, substr() takes the whole text as the host and the
        // default port stays.
        o.host = server.substr(0, colon);
        if (colon != std::string::npos) {
            std::string port = server.substr(colon + 1);
            int v = 0;
            auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
            // The parse must consume the whole text, so "7777x" is refused as well as an empty or
            // out-of-range port.
            if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || v < 1 ||
                v > 65535)
                return flags.fail("--server: '" + port + "' is not a port from 1 to 65535");
            o.port = uint16_t(v);
        }
    }
    // BotClient::start() takes numeric IPv4 addresses only, so the one accepted name is translated
    // first.
    if (o.host == "localhost") o.host = "127.0.0.1";
    ENetAddress probe{};
    if (o.host.empty() || enet_address_set_host_ip(&probe, o.host.c_str()) != 0)
        return flags.fail("--server: '" + o.host + "' is not an IPv4 address");
    if (!is_loopback(o.host) && !o.allow_remote)
        return flags.fail("--server: " + o.host +
                          " is not a loopback address (add --allow-remote to use it)");
    // The name "localhost" is not translated for --from; it must be given as a numeric address.
    if (!o.from.empty() && (enet_address_set_host_ip(&probe, o.from.c_str()) != 0 ||
                            (!is_loopback(o.from) && !o.allow_remote)))
        return flags.fail("--from: '" + o.from + "' is not a loopback IPv4 address");
    std::vector<std::unique_ptr<Bot>> bots;
    // Lays the circles out in a near-square grid. Ten bots make 3 columns, so with a spread of 60
    // bot 5 is in column 2, row 1, centred at (300, 1040). The circles have a 40 m radius, so at
    // that spread neighbours overlap.
    int cols = std::max(1, int(std::sqrt(double(o.count))));
    for (int i = 0; i < o.count; ++i) {
        auto b = std::make_unique<Bot>();
        b->index = i;
        b->cx = 180 + (i % cols) * o.spread;
        b->cz = 980 + (i / cols) * o.spread;
        b->phase = i * 0.7;
        // Seconds after t0: at a ramp of 100, bot 250 connects after 2.5 s.
        b->start_at = i / o.ramp;
        b->next_chat = b->start_at + (i % 97) * 0.2 + 2;
        b->next_action = b->start_at + (i % 89) * 0.15 + 3;
        // The Bot lives on the heap, so this pointer stays valid when its owner moves into the
        // vector. The callback runs inside poll() on the driving thread, so ages needs no lock.
        Bot* raw = b.get();
        b->c.on_snap = [raw, &o](const Snapshot& s) {
            if (!o.stamp) return;
            uint32_t now = uint32_t(now_ms() & 0xFFFF);
            for (const auto& e : s.entries)
                raw->ages.push_back((now - e.state.yaw) & 0xFFFF);
        };
        bots.push_back(std::move(b));
    }
    double t0 = now_s(), t_end = t0 + o.duration;
    std::vector<std::thread> threads;
    // Sized before any thread starts, because each one keeps a pointer to its element and a
    // reallocation would leave it dangling.
    std::vector<LoopStats> loops(size_t(o.threads));
    for (int t = 0; t < o.threads; ++t) {
        std::vector<Bot*> mine;
        // Deals the bots out in turn: with 4 threads, bots 1, 5 and 9 go to thread 1. No bot lands
        // in two threads, as BotClient requires, and the ramp is spread evenly over them.
        for (size_t i = size_t(t); i < bots.size(); i += size_t(o.threads))
            mine.push_back(bots[i].get());
        threads.emplace_back(drive, std::move(mine), std::cref(o), t0, t_end, &loops[size_t(t)]);
    }
    for (auto& t : threads)
        t.join();
    // One client that could not be created ends the program here, before the stats line is
    // printed.
    for (auto& b : bots)
        if (b->start_failed) {
            warnf("velmora-bot: cannot create client {}", b->index);
            return 1;
        }
    // Covers the whole run, ramp included, so a slow ramp lowers the per-bot rates.
    double secs = std::max(0.001, now_s() - t0);
    std::vector<float> lag;
    for (auto& l : loops)
        lag.insert(lag.end(), l.lag_ms.begin(), l.lag_ms.end());
    std::sort(lag.begin(), lag.end());
    auto lag_at = [&](double q) {
        // Picks a sample by rank without interpolating: for 200 samples, q = 0.99 reads index 198.
        // The min() keeps the index inside the vector.
        return lag.empty() ? 0.0 : double(lag[std::min(lag.size() - 1, size_t(q * lag.size()))]);
    };
    int joined = 0, rejected = 0, dropped = 0;
    uint64_t snaps = 0, bytes = 0, wire = 0, chats = 0, notices = 0;
    std::vector<uint32_t> ages;
    for (auto& b : bots) {
        joined += b->c.welcome ? 1 : 0;
        rejected += b->c.rejected ? 1 : 0;
        // A refused bot whose connection then ends counts as rejected only, so the two numbers
        // never share a bot.
        dropped += b->c.dropped && !b->c.rejected ? 1 : 0;
        snaps += b->c.snaps;
        bytes += b->c.bytes_in;
        wire += b->c.wire_bytes_in();
        chats += b->c.chats.size();
        notices += b->c.notices.size();
        ages.insert(ages.end(), b->ages.begin(), b->ages.end());
    }
    // An entry of a bot that has stopped sending repeats its old stamp; ages past 10 s are that,
    // not delivery delay.
    std::erase_if(ages, [](uint32_t a) { return a > 10000; });
    std::sort(ages.begin(), ages.end());
    double avg = 0;
    for (auto a : ages)
        avg += a;
    avg = ages.empty() ? 0 : avg / double(ages.size());
    uint32_t p50 = ages.empty() ? 0 : ages[ages.size() / 2];
    // Integer arithmetic, so 200 ages read index 190; the index stays below the size for any
    // non-empty list.
    uint32_t p95 = ages.empty() ? 0 : ages[ages.size() * 95 / 100];
    // Rates are per joined bot, and the floor of 1 avoids a division by zero when none got in.
    double n = std::max(1, joined);
    logf("[bot]",
         "bots={} joined={} rejected={} dropped={} snaps_per_bot_s={:.2f} snap_age_ms_avg={:.1f} "
         "snap_age_ms_p50={} snap_age_ms_p95={} in_bytes_per_bot_s={:.0f} "
         "wire_in_bytes_per_bot_s={:.0f} chats={} notices={} loop_lag_ms_p50={:.1f} "
         "loop_lag_ms_p99={:.1f} loop_lag_ms_max={:.1f}",
         o.count, joined, rejected, dropped, double(snaps) / n / secs, avg, p50, p95,
         double(bytes) / n / secs, double(wire) / n / secs, chats, notices, lag_at(0.5),
         lag_at(0.99), lag.empty() ? 0.0 : double(lag.back()));
    if (joined < o.count) {
        std::string why;
        // The first refusal found stands for all of them; without one, the text depends on whether
        // anyone joined.
        for (auto& b : bots)
            if (b->c.rejected) {
                why = "the server refused one: " + *b->c.rejected;
                break;
            }
        if (why.empty())
            why = joined == 0 ? "no answer; is a game server running there?"
                              : "the others got no answer in time";
        warnf("velmora-bot: {} of {} bots joined {}:{}: {}", joined, o.count, o.host,
              unsigned(o.port), why);
        return 1;
    }
    return 0;
}
