#pragma once
// Typed signals emitted synchronously. A listener may connect or disconnect listeners (itself
// included) while the signal is being emitted: a listener disconnected during an emit is not
// called afterwards, and one connected during an emit is first called by the next emit.
#include <cstdint>
#include <functional>
#include <vector>

namespace vel {

template <class... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;
    using Id = uint64_t;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Id connect(Slot slot) {
        Id id = ++last_id_;
        slots_.push_back({id, std::move(slot)});
        return id;
    }

    void disconnect(Id id) {
        for (auto& e : slots_)
            if (e.id == id) {
                e.id = 0;
                dirty_ = true;
            }
        compact();
    }

    void disconnect_all() {
        for (auto& e : slots_)
            e.id = 0;
        dirty_ = true;
        compact();
    }

    size_t listener_count() const {
        size_t n = 0;
        for (auto& e : slots_)
            n += e.id != 0;
        return n;
    }

    void emit(Args... args) {
        ++depth_;
        const size_t n = slots_.size();
        for (size_t i = 0; i < n; ++i) {
            if (slots_[i].id == 0) continue;
            // Copy: the listener may disconnect itself and so reset the stored function.
            Slot slot = slots_[i].slot;
            slot(args...);
        }
        --depth_;
        compact();
    }

    void operator()(Args... args) { emit(args...); }

  private:
    struct Entry {
        Id id;
        Slot slot;
    };

    void compact() {
        if (depth_ > 0 || !dirty_) return;
        std::erase_if(slots_, [](const Entry& e) { return e.id == 0; });
        dirty_ = false;
    }

    std::vector<Entry> slots_;
    Id last_id_ = 0;
    int depth_ = 0;
    bool dirty_ = false;
};

}  // namespace vel
