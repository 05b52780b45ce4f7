#pragma once
// The command-line flags of one program. main() declares every flag it understands, each with a
// help line, then parses its arguments once:
//
//     Flags flags("velmora-pack", "builds the asset packs of an asset tree");
//     flags.text("--src", &o.src, "DIR", "the asset tree").required();
//     flags.integer("--max-mb", &mb, "N", "largest pack in MiB", 1, 4096);
//     if (auto rc = flags.parse(argc, argv)) return *rc;
//
// Contract of parse():
// - "--help" or "-h" anywhere prints the usage and every flag to stdout and stops with exit
//   code 0; nothing else is parsed or stored.
// - An unknown flag, a value flag without its value, a value that does not parse or is out of
//   range, a stray positional argument (unless positionals() was declared) or a missing
//   required flag prints ONE line to stderr that names the flag, e.g.
//   "velmora-pack: --max-mb: 'x' is not a whole number from 1 to 4096 (see --help)",
//   and stops with exit code 2.
// - Otherwise it returns std::nullopt and the program goes on. Outputs are written as each
//   argument is read; on a refusal some may already hold the values given before it.
// - A value flag takes "--name=value" and, unless the Flags were made with
//   ValueForm::equals_only, also "--name value" (a next argument starting with "--" is not taken
//   as the value). A switch takes no value ("--low=1" is refused). A lone "--" ends the flags:
//   every later argument is positional.
// - A flag given twice is read twice: the last value wins, and a custom() check sees each one.
// Not thread-safe; meant for main() before any thread starts.
#include <charconv>
#include <concepts>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace vel {

class Flags {
  public:
    enum class ValueForm { equals_or_separate, equals_only };

    // program: the name used in messages and the usage line; summary: one line on what it does.
    Flags(std::string program, std::string summary, ValueForm form = ValueForm::equals_or_separate);

    // A switch: *out becomes true when the flag is given.
    Flags& toggle(std::string name, bool* out, std::string help);
    // Any text, taken as it is (an empty "--name=" is refused).
    Flags& text(std::string name, std::string* out, std::string value_name, std::string help);
    // A whole number in [min, max], written in decimal.
    template <std::integral T>
    Flags& integer(std::string name, T* out, std::string value_name, std::string help,
                   T min = std::numeric_limits<T>::min(), T max = std::numeric_limits<T>::max());
    // A finite number in [min, max].
    Flags& number(std::string name, double* out, std::string value_name, std::string help,
                  double min, double max);
    // A value with its own syntax: check returns an empty text when it takes the value, or what
    // is wrong with it (shown after the flag's name).
    Flags& custom(std::string name, std::string value_name, std::string help,
                  std::function<std::string(const std::string& value)> check);
    // Arguments that are not flags, in order. Without this call they are refused.
    Flags& positionals(std::vector<std::string>* out, std::string value_name, std::string help);
    // The flag declared last must be given.
    Flags& required();
    // One more usage line for another way to call the program (e.g. "--check DIR").
    Flags& also_usage(std::string line);

    // See the contract above. argv[0] is the program and is skipped.
    [[nodiscard]] std::optional<int> parse(int argc, const char* const* argv);
    [[nodiscard]] std::optional<int> parse(const std::vector<std::string>& args);

    // True when the flag was among the parsed arguments.
    bool given(std::string_view name) const;
    // For checks across flags after parse(): prints "program: message (see --help)" to stderr
    // and returns 2, the exit code for a refused command line.
    int fail(std::string_view message);
    // The --help text.
    std::string help() const;
    // What the last parse() or fail() printed (the help text or the refusal line), for tests.
    const std::string& message() const { return message_; }

  private:
    struct Flag {
        std::string name, value_name, help;
        bool takes_value = false, required = false, given = false;
        std::function<std::string(const std::string&)> accept;  // empty text: taken
    };
    void _add(std::string name, std::string value_name, std::string help,
              std::function<std::string(const std::string&)> accept, bool takes_value);
    Flag* _find(std::string_view name);
    int _refuse(std::string line);

    std::string program_, summary_;
    ValueForm form_;
    std::vector<Flag> flags_;
    std::vector<std::string> usages_;
    std::vector<std::string>* positionals_ = nullptr;
    std::string positional_name_, positional_help_;
    std::string message_;
};

template <std::integral T>
Flags& Flags::integer(std::string name, T* out, std::string value_name, std::string help, T min,
                      T max) {
    _add(
        std::move(name), std::move(value_name), std::move(help),
        [out, min, max](const std::string& v) -> std::string {
            T parsed{};
            const char* end = v.data() + v.size();
            auto [ptr, ec] = std::from_chars(v.data(), end, parsed);
            if (v.empty() || ec != std::errc() || ptr != end || parsed < min || parsed > max)
                return fmt::format("'{}' is not a whole number from {} to {}", v, min, max);
            *out = parsed;
            return {};
        },
        true);
    return *this;
}

}  // namespace vel
