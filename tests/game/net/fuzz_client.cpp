// Feeds arbitrary server messages to the client's session while it waits for the welcome and
// while it is online, with the remote avatars reading the tables after each one.
#include <cstdint>
#include <vector>

#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/net/remote_players.h"

using namespace vel;
using namespace vel::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NetSession* net = [] {
        Game().start();
        return new NetSession();
    }();
    static RemotePlayers avatars(*net);
    // Each message: u16 length, bytes; the session is put back into the hello wait whenever a
    // rejection closed it, so both states keep being exercised.
    size_t i = 0;
    while (i + 2 <= size) {
        size_t len = size_t(data[i] | (data[i + 1] << 8));
        i += 2;
        len = std::min(len, size - i);
        if (net->state == NetSession::State::OFFLINE) {
            net->state = NetSession::State::HELLO;
            net->my_name = "Fuzz_Client";
        }
        net->handle_message({data + i, len});
        avatars.process(1.0 / 60.0);
        i += len;
    }
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    auto frame = [&](const Packet& p) {
        std::vector<uint8_t> b = {uint8_t(p.size() & 0xFF), uint8_t(p.size() >> 8)};
        b.insert(b.end(), p.begin(), p.end());
        add(b.data(), b.size());
    };
    std::vector<std::pair<uint16_t, std::string>> list = {{2, "Ana_Souza"}, {3, "Bia_Lima"}};
    std::vector<SnapEntry> entries = {{2, {1, 2, 3, 100, ANIM_DRIVE, 1}},
                                      {3, {4, 5, 6, 200, ANIM_RUN, 2}}};
    frame(make_welcome({1, "Servidor", 64, 12.0f}));
    frame(make_join(list));
    frame(make_snap(3, entries));
    frame(make_server_look(2, {{"gender", "female"}}));
    frame(make_account({{"wallet", 10}, {"fx", {{"job", ""}}}}));
    frame(make_server_chat({2, CHAT_ME, "Ana_Souza", "acena"}));
    frame(make_notice(NOTICE_OK, "ok"));
    frame(make_leave(3));
    frame(make_reject("fim"));
}
