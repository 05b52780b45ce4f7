#pragma once
// The one shape of a fallible call's answer: Result<T> holds the value, or the text saying why
// there is none (for the log or the player, never empty). Result<void> is success or that
// text. A Result is [[nodiscard]], so a failure cannot be dropped by accident.
//
//   Result<Image> load(path) { if (!bytes) return fail("cannot read " + path); return img; }
//   if (auto img = load(p)) use(*img); else warnf("{}", img.error());
//
// Reading the value of a failed Result is a programmer error (VEL_ASSERT). Outside data that
// is broken is a failure to report, never an assertion.
#include <string>
#include <utility>
#include <variant>

#include "engine/core/assert.h"

namespace vel {

// The failure side of a Result: what went wrong, as a sentence.
struct Failure {
    std::string text;
};

inline Failure fail(std::string text) {
    VEL_ASSERT(!text.empty(), "a failure says what failed");
    return Failure{std::move(text)};
}

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        VEL_ASSERT(ok(), "the value of a failed Result");
        return std::get<0>(v_);
    }
    const T& value() const& {
        VEL_ASSERT(ok(), "the value of a failed Result");
        return std::get<0>(v_);
    }
    T&& value() && {
        VEL_ASSERT(ok(), "the value of a failed Result");
        return std::get<0>(std::move(v_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

    // Why the call failed; empty on success.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(v_).text;
    }

  private:
    std::variant<T, Failure> v_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure f) : error_(std::move(f.text)) {}

    bool ok() const { return error_.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

  private:
    std::string error_;
};

}  // namespace vel
