/*
 * Builds and plays a list of steps, each a group of tweeners that run together. The tween_ methods
 * and control shortcuts all append through add, and step plays the list from current_, calling a
 * tweener's start once per round and its apply on every advance. When the last round is over, end
 * emits finished and, for a tween made by create, queues the node for deletion.
 */
#include "engine/ui/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/ui/control.h"

namespace vel {

float ease(Ease e, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float u = 1 - t;
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::QuadOut:
            return 1 - u * u;
        case Ease::CubicOut:
            return 1 - u * u * u;
        case Ease::CubicInOut:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::SineInOut:
            return -(std::cos(std::numbers::pi_v<float> * t) - 1) / 2;
        // Passes its target and comes back: about 1.09 at t = 0.5, a peak near 1.10, then 1 at t =
        // 1.
        case Ease::BackOut: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1;
            return 1 + c3 * (t - 1) * (t - 1) * (t - 1) + c1 * (t - 1) * (t - 1);
        }
    }
    return t;
}

// The owner holds the node and the caller gets a plain pointer, which must not be used once the
// tween has freed itself. Without an owner the new tween is destroyed and nullptr returned.
Tween* Tween::create(Node* owner) {
    auto t = std::make_unique<Tween>();
    t->owned_ = true;
    return owner ? owner->add(std::move(t)) : nullptr;
}

Tween& Tween::add(Tweener t) {
    // A pending chain() wins over both parallel modes. With set_parallel on, adding A, B, chain(),
    // C, D gives the steps {A, B} and {C, D}. Both one-shot flags are spent by each add.
    const bool join = !steps_.empty() && !break_next_ && (join_next_ || parallel_all_);
    if (!join) steps_.emplace_back();
    steps_.back().push_back(std::move(t));
    join_next_ = break_next_ = false;
    done_ = false;
    return *this;
}

// The function sits in the start slot with no duration, so it runs once each round, when its step
// begins.
Tween& Tween::tween_callback(std::function<void()> f) {
    return add({0, std::move(f), nullptr});
}
Tween& Tween::tween_interval(double seconds) {
    return add({seconds, nullptr, nullptr});
}

// Like the other shortcuts, this captures the bare control pointer, so the control must outlive
// the tween's last step.
Tween& Tween::fade(Control* c, float alpha, double d, Ease e) {
    return tween_value<float>([c] { return c->modulate.a; }, [c](float a) { c->modulate.a = a; },
                              alpha, d, e);
}
Tween& Tween::modulate_to(Control* c, Color to, double d, Ease e) {
    return tween_value<Color>([c] { return c->modulate; }, [c](Color v) { c->modulate = v; }, to, d,
                              e);
}
Tween& Tween::scale_to(Control* c, glm::vec2 to, double d, Ease e) {
    return tween_value<glm::vec2>([c] { return c->scale; }, [c](glm::vec2 v) { c->scale = v; }, to,
                                  d, e);
}
Tween& Tween::move_to(Control* c, glm::vec2 to, double d, Ease e) {
    return tween_value<glm::vec2>([c] { return c->position(); },
                                  [c](glm::vec2 v) { c->set_position(v); }, to, d, e);
}

void Tween::kill() {
    if (killed_) return;
    killed_ = true;
    // Deletion is queued rather than immediate because kill may be called from a callback while
    // step is still running.
    if (owned_ && parent()) queue_free();
}

void Tween::end() {
    done_ = true;
    finished.emit();
    // A finished handler may have called kill, which already queued the node.
    if (owned_ && parent() && !is_queued_for_deletion()) queue_free();
}

bool Tween::step(double dt) {
    if (!is_running()) return false;
    while (current_ < steps_.size()) {
        double longest = 0;
        bool done = true;
        // By index: a callback may add tweeners, which can move the storage.
        for (size_t i = 0; i < steps_[current_].size(); ++i) {
            if (!steps_[current_][i].started) {
                steps_[current_][i].started = true;
                // Calls a copy, since the callback may add tweeners and move the stored function
                // while it runs.
                if (auto start = steps_[current_][i].start) start();
                if (killed_) return false;
            }
            Tweener& t = steps_[current_][i];
            const double remain = t.duration - t.elapsed;
            longest = std::max(longest, remain);
            t.elapsed += std::min(dt, remain);
            // Without a duration, progress goes straight to 1 instead of dividing by zero.
            if (t.apply) t.apply(t.duration > 0 ? float(t.elapsed / t.duration) : 1.0f);
            if (t.elapsed < t.duration) done = false;
        }
        if (!done) return true;
        // With 0.1 s and 0.3 s left in a step, a dt of 0.5 passes 0.2 s on to the next.
        dt = std::max(dt - longest, 0.0);  // carry the rest into the next step
        ++current_;
        // For three loops, rounds_ reaches 1 and 2 and rewinds, then 3 and ends. A count of 0 or
        // less rewinds until killed.
        if (current_ == steps_.size() && (loops_ <= 0 || ++rounds_ < loops_)) {
            bool timed = false;
            for (auto& st : steps_)
                for (auto& t : st) {
                    t.elapsed = 0;
                    t.started = false;
                    timed = timed || t.duration > 0;
                }
            current_ = 0;
            // A timed round uses up dt and so ends the while loop; an untimed one would spin here
            // forever if loops_ is 0.
            if (!timed) return true;  // a loop of callbacks only: once per step() call
        }
    }
    end();
    return false;
}

void Tween::process(double dt) {
    step(dt);
}

}  // namespace vel
