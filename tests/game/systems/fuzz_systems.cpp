// Feeds arbitrary server messages (account records with their effects, notices, anything) to
// a session that the roleplay layer listens to on a small scene, then opens every panel kind
// on the record the messages built and runs a frame: whatever the record holds, nothing
// crashes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/systems/systems.h"

using namespace vel;
using namespace vel::proto;

namespace {

// The tree owns the world, the player and the systems; the raw pointers here only borrow them. The
// physics world and the session are members because the nodes are handed references to them and
// need them for as long as the scene is in use.
struct Scene {
    PhysicsWorld physics;
    SceneTree tree;
    NetSession net;
    Player* player = nullptr;
    Systems* systems = nullptr;

    Scene() {
        // An empty argument list keeps the fuzzer's own command line out of the game's options.
        Args::set(std::vector<std::string>{});
        Game().start();
        Game().set_look(Json{{"gender", "female"}});
        auto* world =
            static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("Game")));
        player = world->add(std::make_unique<Player>(physics));
        player->teleport({178.5f, 30, 982});
        systems = world->emplace<Systems>();
        SystemsContext c;
        c.player = player;
        c.world = world;
        c.physics = &physics;
        c.session = &net;
        systems->setup(c);
        systems->world_ready();
    }
};

// Every input opens each of these kinds, so a new panel kind is exercised only once it is added
// here.
const char* const KINDS[] = {"mochila", "garagem", "documentos",     "config",  "banco",
                             "status",  "loja",    "concessionaria", "bau",     "faccao",
                             "mdt",     "spawn",   "casa",           "pintura", "mensagens",
                             "ajuda",   "twitter", "celular",        "mapa",    "arcade"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The scene is built on the first input and kept for the whole process. State left by one
    // input therefore carries over to the next.
    static Scene* s = new Scene();
    // Each message: u16 length, bytes; the session counts as online so records are taken.
    size_t i = 0;
    // The length has its low byte first: 05 01 means 261 bytes. A single byte left at the end is
    // ignored.
    while (i + 2 <= size) {
        size_t len = size_t(data[i] | (data[i + 1] << 8));
        i += 2;
        // The loop condition keeps i within size after the step of 2, so the subtraction cannot
        // wrap. A length past the end is cut to the bytes that remain.
        len = std::min(len, size - i);
        // Set again before each message, so that one which changes the state does not keep the
        // following ones from being taken.
        s->net.state = NetSession::State::ONLINE;
        s->net.handle_message({data + i, len});
        i += len;
    }
    for (const char* k : KINDS) {
        s->systems->open(k, "departamento");
        s->tree.process(1.0 / 60.0);
        // Nodes queued for deletion are freed after each panel, so they do not pile up across the
        // kinds and inputs.
        s->tree.flush_deletions();
    }
    s->systems->close();
    s->tree.process(1.0 / 60.0);
    s->tree.flush_deletions();
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    // Writes the length prefix that the loop above reads: a packet of 300 bytes starts with 2C 01.
    // Two bytes hold at most 65535, so a seed has to stay below 64 KiB.
    auto frame = [&](const Packet& p) {
        std::vector<uint8_t> b = {uint8_t(p.size() & 0xFF), uint8_t(p.size() >> 8)};
        b.insert(b.end(), p.begin(), p.end());
        add(b.data(), b.size());
    };
    // A well-formed record touching many panels at once; its vehicle_out 0 names the one car in
    // its list.
    frame(make_account(parse_json(R"({"wallet": 1200, "bank": 5000, "items": {"agua": 2,
        "identity": 1}, "weight": 1.5, "vehicles": [{"model": "gol", "plate": "ABC1234",
        "out": false, "paint": 1}], "house": {"id": "h1", "vault": {"agua": 1}},
        "chest": {"radio": 1}, "groups": {"Policia": 1}, "org": {"name": "Norte", "rank": "Chefe",
        "bank": 100, "leader": true, "online": [["Ana_Souza", "Chefe"]]},
        "inbox": [{"f": "Ana_Souza", "c": "Ana_Souza", "t": "oi"}], "feed": [{"n": "Bia", "t": "x"}],
        "fx": {"damage": 30, "revive": true, "waypoint": [1, 2, 3], "job": {"id": "entrega",
        "idx": 0, "earned": 0}, "vehicle_out": 0, "mdt": {"name": "Ana", "records": [{"k": 1}]}}})")));
    // The same keys with wrong types, plus a teleport coordinate of 1e308, which is a valid double
    // but far beyond the range of a float.
    frame(make_account(parse_json(R"({"wallet": "x", "items": [1, 2], "vehicles": {"a": 1},
        "house": 3, "org": [], "inbox": 5, "feed": [1, null, {"n": 2}], "jail": "long",
        "fx": {"teleport": [1e308, 0, 0], "vehicle_in": -1, "cuffed": true, "hood": true}})")));
    frame(make_notice(NOTICE_ERROR, "Você não tem dinheiro suficiente."));
    frame(make_account(parse_json(R"({"fx": 7})")));
}
