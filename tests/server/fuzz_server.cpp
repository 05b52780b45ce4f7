// Feeds arbitrary packets to the server's message handler, from peers that are connected,
// joined or neither, with the clock moving so that ticks and rate limits run too.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game/records/action.h"
#include "server/core.h"
#include "tests/server/test_support.h"

using namespace vel;
using namespace vel::server;
using namespace vel::proto;

namespace {

// Cuts an input into framed packets and hands them straight to ServerCore, with no socket: what
// the core sends is only counted by size. One World serves all inputs, so players, stored data and
// the clock carry over from one input to the next. The seed function builds well-formed frames in
// the same layout.
struct NullOutbox : Outbox {
    size_t sent = 0;
    void send(PeerId, uint8_t, bool, const Packet& p) override { sent += p.size(); }
    void disconnect(PeerId) override {}
    void drop(PeerId) override {}
};

struct World {
    // Declared before core, which is built with it: members are destroyed in reverse order, so
    // core goes first.
    NullOutbox out;
    std::unique_ptr<ServerCore> core;
    double now = 1;
    World() {
        ServerConfig cfg;
        // Peer 1 says hello under this name, so its packets come from a configured leader.
        cfg.leaders["Policia"] = {"Fuzz_Police"};
        std::string err;
        auto store = Store::open(":memory:", false, &err);
        core = std::make_unique<ServerCore>(cfg, Economy(test::fixture_economy()), std::move(store),
                                            out);
        const char* names[] = {"Fuzz_Police", "Fuzz_Civil", "Fuzz_Other"};
        for (PeerId p = 1; p <= 3; ++p) {
            core->on_connect(p, now);
            std::string token = "fuzz-token-0000000000-" + std::to_string(p);
            core->on_message(p, CH_RELIABLE, make_hello({VERSION, names[p - 1], token}), now);
            core->on_message(p, CH_STATE, make_state({float(p), 30, 0, 0, ANIM_IDLE, 1}), now);
        }
        core->on_connect(4, now);  // never says hello
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World w;
    // Each packet: u8 peer, u8 channel, u16 length, bytes.
    size_t i = 0;
    while (i + 4 <= size) {
        // Wraps the byte onto peers 1 to 4: 0 gives peer 1, 3 gives peer 4.
        PeerId peer = 1 + data[i] % 4;
        uint8_t channel = data[i + 1] % 3;
        size_t len = size_t(data[i + 2] | (data[i + 3] << 8));
        i += 4;
        // A length past the end is cut to what is left: 500 declared with 10 bytes remaining
        // passes 10. i is at most size here, so the subtraction cannot wrap.
        len = std::min(len, size - i);
        w.core->on_message(peer, channel, {data + i, len}, w.now);
        i += len;
        w.now += 0.05;
        if (data[i - (len ? 1 : 0)] % 16 == 0) w.core->tick(w.now);
    }
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    auto frame = [&](uint8_t peer, const Packet& p) {
        // Low length byte first, as the parser reads it: 300 bytes give 0x2C, 0x01. The vector
        // dies when frame returns, so add must finish with the bytes or copy them before that.
        std::vector<uint8_t> b = {peer, 0, uint8_t(p.size() & 0xFF), uint8_t(p.size() >> 8)};
        b.insert(b.end(), p.begin(), p.end());
        add(b.data(), b.size());
    };
    for (const auto& shape : ACTIONS) {
        Json req = {{"a", std::string(shape.name)}};
        for (const auto& f : shape.fields)
            if (!f.key.empty())
                req[std::string(f.key)] = f.type == FieldType::Int ? Json(1) : Json("agua");
        frame(0, make_action(req));
        frame(1, make_action(req));
    }
    for (const char* line : {"oi", "/o oi", "/me x", "/do y", "/algemar", "/prender Fuzz_Civil 5",
                             "/multar Fuzz_Civil 10 teste", "/recrutar Fuzz_Other", "/f oi",
                             "/freq 3", "/r oi", "/capuz", "/reviver", "/192 ajuda", "/rg",
                             "/soltar Fuzz_Civil", "/demitir Fuzz_Other", "/sairemprego"})
        frame(0, make_chat(line));
    frame(1, make_look({{"gender", "male"}}));
    frame(2, make_state({5000, 30, 5000, 0, 9, 9}));
    frame(3, make_hello({VERSION, "Novo_Jogador", "abcdefghijklmnopqrstuvwxyz"}));
}
