#pragma once
// Log lines go to standard output, each starting with its bracketed source tag, e.g.
// log_line("[game]", "quality=high") prints "[game] quality=high".
#include <cstdio>
#include <string>

#include <fmt/format.h>
#include <string_view>

namespace vel {

void log_write(std::string_view line);  // writes one line and flushes

inline void log_line(std::string_view tag, std::string_view text) {
    log_write(std::string(tag) + " " + std::string(text));
}

template <class... A>
void logf(std::string_view tag, fmt::format_string<A...> f, A&&... args) {
    log_line(tag, fmt::format(f, std::forward<A>(args)...));
}

// Warnings and errors that are not part of the system's fixed log formats.
template <class... A>
void warnf(fmt::format_string<A...> f, A&&... args) {
    std::fprintf(stderr, "%s\n", fmt::format(f, std::forward<A>(args)...).c_str());
}

}  // namespace vel
