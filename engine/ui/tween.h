#pragma once
// Tween: animates values over time. A tween is a list of steps run one after the other; the
// tweeners of a step run at the same time (parallel). Tweeners: a value through a setter
// (float, vec2 or Color; from an explicit start or from a getter read when the step starts),
// a callback, an interval. Easing: linear, cubic out, and back out (overshoots, then settles).
//
// A tween made with Tween::create(owner) is a child Node of owner: the scene tree drives it
// through process(dt), it dies with its owner (so setters may safely capture the owner) and
// frees itself when it finishes or is killed. A standalone Tween is driven with step(dt).
// Main thread only.
#include <functional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/node.h"
#include "engine/ui/geometry.h"

namespace vel {

class Control;

enum class Ease : uint8_t { Linear, QuadOut, CubicOut, CubicInOut, SineInOut, BackOut };
float ease(Ease e, float t);

class Tween : public Node {
  public:
    Tween() : Node("Tween") {}
    static Tween* create(Node* owner);

    template <class T>
    Tween& tween_value(std::function<void(T)> set, T from, T to, double duration,
                       Ease e = Ease::Linear) {
        return add({duration, nullptr, [set = std::move(set), from, to, e](float t) {
                        set(mix(from, to, ease(e, t)));
                    }});
    }
    // The start value is read with get when the step begins.
    template <class T>
    Tween& tween_value(std::function<T()> get, std::function<void(T)> set, T to, double duration,
                       Ease e = Ease::Linear) {
        auto from = std::make_shared<T>();
        return add(
            {duration, [get = std::move(get), from] { *from = get(); },
             [set = std::move(set), from, to, e](float t) { set(mix(*from, to, ease(e, t))); }});
    }
    Tween& tween_callback(std::function<void()> f);
    Tween& tween_interval(double seconds);

    // Shortcuts for controls (start values read when the step begins).
    Tween& fade(Control* c, float alpha, double duration, Ease e = Ease::Linear);
    Tween& modulate_to(Control* c, Color to, double duration, Ease e = Ease::Linear);
    Tween& scale_to(Control* c, glm::vec2 to, double duration, Ease e = Ease::Linear);
    Tween& move_to(Control* c, glm::vec2 position, double duration, Ease e = Ease::Linear);

    // With parallel on, every following tweener joins the current step.
    Tween& set_parallel(bool on = true) {
        parallel_all_ = on;
        return *this;
    }
    // The next tweener joins the step of the previous one.
    Tween& parallel() {
        join_next_ = true;
        return *this;
    }
    // The next tweener starts a new step even with parallel on.
    Tween& chain() {
        break_next_ = true;
        return *this;
    }

    // Runs the whole list n times (0: until killed); each round reads getters again.
    Tween& set_loops(int n = 0) {
        loops_ = n;
        return *this;
    }

    // Stops where it is (values stay as they are); finished is not emitted.
    void kill();
    bool is_running() const { return !killed_ && !done_; }
    // Advances by dt seconds; returns true while there is more to run.
    bool step(double dt);
    void process(double dt) override;

    Signal<> finished;

  private:
    struct Tweener {
        double duration = 0;
        std::function<void()> start;
        std::function<void(float)> apply;
        double elapsed = 0;
        bool started = false;
    };
    Tween& add(Tweener t);
    static float mix(float a, float b, float t) { return a + (b - a) * t; }
    static glm::vec2 mix(glm::vec2 a, glm::vec2 b, float t) { return a + (b - a) * t; }
    static Color mix(const Color& a, const Color& b, float t) { return Color::lerp(a, b, t); }
    void end();

    std::vector<std::vector<Tweener>> steps_;
    size_t current_ = 0;
    bool parallel_all_ = false, join_next_ = false, break_next_ = false;
    bool killed_ = false, done_ = false;
    bool owned_ = false;
    int loops_ = 1;
    int rounds_ = 0;
};

}  // namespace vel
