/*
 * Creates ENet hosts after a one-time library initialisation that is undone at process exit.
 */
#include "engine/net/enet_host.h"

#include <cstdlib>
#include <mutex>

namespace vel {

bool enet_ready() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    return ok;
}

EnetHostPtr make_enet_host(const ENetAddress* address, size_t peers, size_t channels) {
    if (!enet_ready()) return nullptr;
    // The two zeros leave incoming and outgoing bandwidth unlimited.
    EnetHostPtr host(enet_host_create(address, peers, channels, 0, 0));
    // Returning null here also destroys the new host, through its deleter.
    if (host && enet_host_compress_with_range_coder(host.get()) != 0) return nullptr;
    return host;
}

}  // namespace vel
