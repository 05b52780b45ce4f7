#pragma once
// GPU objects outlive nothing: a CPU-side resource (texture, mesh, multi-mesh) that was uploaded
// holds a shared pointer to its device's release queue and, when its last reference goes (on
// any thread), pushes its GPU names there. The device drains the queue on the main thread at
// the start of each frame. A queue whose device is gone is simply dropped with its names.
//
// A queue also stands for one GL context: its generation. When the context is lost (a phone's
// system took it while the app was away) the device starts a new queue with the next
// generation, and every GPU state still pointing at the old one is stale: its names belong to
// a dead context, where the new one may have handed the same numbers to other objects. Stale
// names are never deleted nor bound; the old queue is dropped with them, and the resource is
// made again from its CPU data at its next use.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vel {

struct GpuObject {
    enum Kind : uint8_t { Buffer, Texture, VertexArray, Framebuffer, Renderbuffer, Program };
    Kind kind;
    uint32_t id;
    uint64_t bytes = 0;  // GPU memory it held, for the device's accounting
};

class GpuReleaseQueue {
  public:
    explicit GpuReleaseQueue(uint64_t generation = 1) : generation_(generation) {}
    uint64_t generation() const { return generation_; }
    void push(GpuObject o) {
        if (o.id == 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(o);
    }
    std::vector<GpuObject> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(items_, {});
    }

  private:
    const uint64_t generation_;
    std::mutex mutex_;
    std::vector<GpuObject> items_;
};

using GpuReleaseQueueRef = std::shared_ptr<GpuReleaseQueue>;

}  // namespace vel
