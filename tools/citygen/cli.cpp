/*
 * Matches arguments against a flag table from left to right and hands each value to its flag's
 * setter. The readers turn such values into numbers, and accept a text only when the whole of it
 * parses and lies in range.
 */
#include "tools/citygen/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vel::citygen {

CliResult parse_cli(int argc, char** argv, const std::vector<Flag>& flags,
                    const std::string& usage) {
    const std::string program = argc > 0 ? argv[0] : "";
    auto fail = [&](const std::string& msg) {
        std::fprintf(stderr, "%s\n(see --help)\n", msg.c_str());
        return CliResult::error;
    };
    // Setters run as the arguments are met, so those before an error or --help have already taken
    // effect.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s\n\noptions:\n", usage.c_str());
            for (const Flag& f : flags) {
                std::string head = f.name + (f.value.empty() ? "" : " " + f.value);
                std::printf("  %-22s %s\n", head.c_str(), f.help.c_str());
            }
            std::printf("  %-22s %s\n", "--help", "print these options and exit");
            return CliResult::help;
        }
        const Flag* flag = nullptr;
        for (const Flag& f : flags)
            if (f.name == a) flag = &f;
        if (!flag) return fail("unknown option " + a);
        std::string value;
        // The next argument is taken as the value whatever it looks like, even when it starts with
        // dashes.
        if (!flag->value.empty()) {
            if (i + 1 >= argc) return fail(a + " needs a value (" + flag->value + ")");
            value = argv[++i];
        }
        if (auto err = flag->set(value)) return fail(a + " " + value + ": " + *err);
    }
    return CliResult::run;
}

bool read_u64(const std::string& text, uint64_t& out) {
    // strtoull skips leading blanks and accepts a minus sign, turning "-1" into a huge number, so
    // the first character must be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // errno reports overflow, and *end is non-zero when text is left over, as in "12k".
    if (errno || *end) return false;
    out = v;
    return true;
}

bool read_int(const std::string& text, int lo, int hi, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // The range is tested on the long, before the narrowing to int could change the value.
    if (errno || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

bool read_real(const std::string& text, double lo, double hi, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod also accepts "nan" and "inf" and returns infinity on overflow; isfinite refuses all
    // three.
    if (*end || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool read_vec3(const std::string& text, glm::vec3& out) {
    glm::vec3 v;
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        size_t comma = text.find(',', at);
        // The first two numbers must be followed by a comma and the third must not: "1,2" fails at
        // k = 1, "1,2,3,4" at k = 2.
        if ((k < 2) != (comma != std::string::npos)) return false;
        double d;
        if (!read_real(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at),
                       -1e6, 1e6, d))
            return false;
        v[k] = float(d);
        at = comma + 1;
    }
    out = v;
    return true;
}

bool read_size(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    // The width is stored before the height is read, so use w and h only when the result is true.
    return read_int(text.substr(0, x), 1, 8192, w) && read_int(text.substr(x + 1), 1, 8192, h);
}

}  // namespace vel::citygen
