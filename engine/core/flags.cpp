/*
 * Turns a command line into typed outputs through a table of declared flags. Each declaring method
 * stores a Flag whose accept callback checks the text and writes the caller's variable, so parse()
 * needs no knowledge of types. Refusals go through _refuse, which records the line, logs it and
 * yields exit code 2. The callbacks hold raw pointers, so the output variables must outlive every
 * parse().
 */
#include "engine/core/flags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"

namespace vel {

Flags::Flags(std::string program, std::string summary, ValueForm form)
    : program_(std::move(program)), summary_(std::move(summary)), form_(form) {}

void Flags::_add(std::string name, std::string value_name, std::string help,
                 std::function<std::string(const std::string&)> accept, bool takes_value) {
    Flag f;
    f.name = std::move(name);
    f.value_name = std::move(value_name);
    f.help = std::move(help);
    f.accept = std::move(accept);
    f.takes_value = takes_value;
    flags_.push_back(std::move(f));
}

Flags& Flags::toggle(std::string name, bool* out, std::string help) {
    // The value is ignored: parse() refuses "--low=1" before it gets here.
    _add(
        std::move(name), "", std::move(help),
        [out](const std::string&) {
            *out = true;
            return std::string();
        },
        false);
    return *this;
}

Flags& Flags::text(std::string name, std::string* out, std::string value_name, std::string help) {
    _add(
        std::move(name), std::move(value_name), std::move(help),
        [out](const std::string& v) {
            if (v.empty()) return std::string("needs a value");
            *out = v;
            return std::string();
        },
        true);
    return *this;
}

Flags& Flags::number(std::string name, double* out, std::string value_name, std::string help,
                     double min, double max) {
    _add(
        std::move(name), std::move(value_name), std::move(help),
        [out, min, max](const std::string& v) {
            // strtod, not from_chars: the C locale is the only one a program here runs in, and
            // strtod also takes a leading '+'.
            char* end = nullptr;
            // Empty text never reaches strtod and becomes NAN, leaving end null.
            const double d = v.empty() ? NAN : std::strtod(v.c_str(), &end);
            // end must reach the end of the text, so "12x" is refused. strtod also accepts "inf"
            // and "nan", and NaN would pass both range comparisons, hence the isfinite test.
            if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(d) || d < min || d > max)
                return fmt::format("'{}' is not a number from {} to {}", v, min, max);
            *out = d;
            return std::string();
        },
        true);
    return *this;
}

Flags& Flags::custom(std::string name, std::string value_name, std::string help,
                     std::function<std::string(const std::string&)> check) {
    _add(std::move(name), std::move(value_name), std::move(help), std::move(check), true);
    return *this;
}

Flags& Flags::positionals(std::vector<std::string>* out, std::string value_name, std::string help) {
    positionals_ = out;
    positional_name_ = std::move(value_name);
    positional_help_ = std::move(help);
    return *this;
}

// Marks the most recent declaration, so it must directly follow the flag it is meant for; before
// any flag it does nothing.
Flags& Flags::required() {
    if (!flags_.empty()) flags_.back().required = true;
    return *this;
}

Flags& Flags::also_usage(std::string line) {
    usages_.push_back(std::move(line));
    return *this;
}

// The pointer goes into flags_, so declaring another flag may invalidate it.
Flags::Flag* Flags::_find(std::string_view name) {
    for (Flag& f : flags_)
        if (f.name == name) return &f;
    return nullptr;
}

bool Flags::given(std::string_view name) const {
    for (const Flag& f : flags_)
        if (f.name == name) return f.given;
    return false;
}

int Flags::_refuse(std::string line) {
    message_ = std::move(line);
    warnf("{}", message_);
    return 2;
}

int Flags::fail(std::string_view message) {
    return _refuse(fmt::format("{}: {} (see {} --help)", program_, message, program_));
}

std::optional<int> Flags::parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) args.emplace_back(argv[i]);
    return parse(args);
}

std::optional<int> Flags::parse(const std::vector<std::string>& args) {
    // After a successful parse message() is therefore empty.
    message_.clear();
    // Help is looked for first, so that it wins over errors and no output is written. The scan
    // does not know which arguments are values: "--src -h" prints the help too. Only a "--" hides
    // what follows it.
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            message_ = help();
            std::fputs(message_.c_str(), stdout);
            return 0;
        }
    }
    bool flags_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" counts as positional, by custom the name for standard input or output.
        if (flags_ended || a == "-" || !a.starts_with("-")) {
            if (!positionals_) return fail(fmt::format("unexpected argument '{}'", a));
            positionals_->push_back(a);
            continue;
        }
        if (a == "--") {
            flags_ended = true;
            continue;
        }
        const size_t eq = a.find('=');
        // Only the first "=" splits, so "--define=a=b" has the value "a=b". Without one, eq is
        // npos and substr takes the whole argument.
        const std::string name = a.substr(0, eq);
        Flag* f = _find(name);
        if (!f) return fail(fmt::format("unknown flag {}", name));
        std::string value;
        if (!f->takes_value) {
            if (eq != std::string::npos) return fail(fmt::format("{} takes no value", name));
        } else if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else if (form_ == ValueForm::equals_or_separate && i + 1 < args.size() &&
                   !args[i + 1].starts_with("--")) {
            // Moving i on keeps the value from being read again as an argument. Only a leading
            // "--" bars it, so "--gain -5" passes "-5" as the value.
            value = args[++i];
        } else {
            // Shows the spelling this program accepts, such as "--src needs a value: --src DIR",
            // or "--src=DIR" under equals_only.
            const std::string form = form_ == ValueForm::equals_only ? name + "=" : name + " ";
            return fail(fmt::format("{} needs a value: {}{}", name, form, f->value_name));
        }
        // accept stores the value itself when it returns an empty text, so outputs written earlier
        // stay in place if a later argument is refused.
        if (std::string why = f->accept(value); !why.empty())
            return fail(fmt::format("{}: {}", name, why));
        f->given = true;
    }
    // Checked once all arguments are read, so flag order does not matter. The first missing one in
    // declaration order is reported.
    for (const Flag& f : flags_)
        if (f.required && !f.given) return fail(fmt::format("{} is required", f.name));
    return std::nullopt;
}

std::string Flags::help() const {
    const char* sep = form_ == ValueForm::equals_only ? "=" : " ";
    // The usage line, the column width and the option list share this spelling, so the padding
    // matches the text printed.
    auto spelled = [&](const Flag& f) {
        return f.takes_value ? f.name + sep + f.value_name : f.name;
    };
    std::string usage = program_;
    for (const Flag& f : flags_)
        usage += f.required ? fmt::format(" {}", spelled(f)) : fmt::format(" [{}]", spelled(f));
    if (positionals_) usage += fmt::format(" {}", positional_name_);
    std::string out = fmt::format("{}: {}\n\nusage: {}\n", program_, summary_, usage);
    for (const std::string& u : usages_)
        out += fmt::format("       {} {}\n", program_, u);
    // The widest entry sets the help column: if that is "--src DIR" with 9 characters, "--low"
    // gets 4 spaces of padding plus the 2 that separate the columns.
    size_t width = positionals_ ? positional_name_.size() : 0;
    for (const Flag& f : flags_)
        width = std::max(width, spelled(f).size());
    out += "\noptions:\n";
    // In "{:<{}}" the text comes first and its width second, which fixes the argument order here.
    for (const Flag& f : flags_)
        out += fmt::format("  {:<{}}  {}\n", spelled(f), width, f.help);
    out += fmt::format("  {:<{}}  {}\n", "--help", width, "print this help and exit");
    if (positionals_)
        out += fmt::format("\n  {:<{}}  {}\n", positional_name_, width, positional_help_);
    return out;
}

}  // namespace vel
