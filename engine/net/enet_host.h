#pragma once
// Ownership of ENet hosts. The network session drives ENet directly; this only makes sure the
// library is initialised once and that hosts are destroyed with their owner.
#include <cstddef>
#include <memory>

#include <enet/enet.h>

namespace vel {

// Initialises ENet once per process (thread-safe); false when it cannot be initialised.
bool enet_ready();

struct EnetHostDeleter {
    void operator()(ENetHost* h) const {
        if (h) enet_host_destroy(h);
    }
};
using EnetHostPtr = std::unique_ptr<ENetHost, EnetHostDeleter>;

// A host with range-coder compression. `address` null makes a client host (no listening
// socket). Null on failure.
EnetHostPtr make_enet_host(const ENetAddress* address, size_t peers, size_t channels);

}  // namespace vel
