#pragma once
// An INI-style settings file: [section] headers followed by key=value lines with typed values.
//
//   [graphics]
//   performance=true
//   [player]
//   name="Ana_Souza"
//   scale=0.75
//
// Values: true/false (bool), a decimal integer (int), a real with a '.', an exponent, inf or
// nan (real; printed with 17 significant digits so it reads back bit for bit) and a quoted
// text with backslash escapes (\" \\ \n \r \t and \xHH for other control bytes). Keys before
// the first header belong to the section "". Blank lines and lines starting with ';' or '#'
// are ignored. Sections and keys keep the order in which they were first set.
//
// A line that does not parse is skipped and reported; every well-formed key around it is kept,
// so only a file with nothing readable in it (or one that cannot be read at all) reads as
// empty. Saving goes through the atomic replace, so a crash never leaves half a file. Writers
// go through update(), which never replaces a file it could not read whole without first
// keeping that file's bytes beside it. A value object is plain data: use it from one thread
// at a time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vel::os {

using SettingValue = std::variant<bool, int64_t, double, std::string>;

class SettingsFile {
  public:
    // The well-formed lines of a text, and one note per skipped line ("line 3: ...: why").
    struct Parsed;
    static Parsed parse_lines(std::string_view text);
    // Parses the text; nullopt when any line is broken.
    static std::optional<SettingsFile> parse(std::string_view text);

    // Reads the file, keeping every well-formed key; each skipped line is logged to stderr.
    // A missing or unreadable file gives an empty object. *whole (when given) tells whether
    // the file was missing or read without skipping anything, i.e. whether saving over it
    // loses nothing.
    static SettingsFile load(const std::string& path, bool* whole = nullptr);
    // Loads the file, applies change and saves the result (when change returns true). When the
    // file on disk was not read whole, its bytes are first kept as path + ".broken" (replacing
    // an older copy), so a user's hand edit is never lost. False when change refused or the
    // file could not be written.
    static bool update(const std::string& path, const std::function<bool(SettingsFile&)>& change);

    std::string to_text() const;
    bool save(const std::string& path) const;

    // Section and key names must be non-empty (the key at least), on one line, without
    // surrounding spaces; a key may not contain '=' and a section not ']'. set returns false
    // and changes nothing for a name that could not be written back.
    bool set(std::string_view section, std::string_view key, SettingValue value);
    bool set_bool(std::string_view s, std::string_view k, bool v) { return set(s, k, v); }
    bool set_int(std::string_view s, std::string_view k, int64_t v) { return set(s, k, v); }
    bool set_real(std::string_view s, std::string_view k, double v) { return set(s, k, v); }
    bool set_text(std::string_view s, std::string_view k, std::string_view v) {
        return set(s, k, std::string(v));
    }
    bool erase(std::string_view section, std::string_view key);

    const SettingValue* get(std::string_view section, std::string_view key) const;
    bool has(std::string_view section, std::string_view key) const { return get(section, key); }

    // The stored value when it has that type, else def. An integer is also read as a real.
    bool get_bool(std::string_view s, std::string_view k, bool def) const;
    int64_t get_int(std::string_view s, std::string_view k, int64_t def) const;
    double get_real(std::string_view s, std::string_view k, double def) const;
    std::string get_text(std::string_view s, std::string_view k, std::string_view def) const;

    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;
    bool empty() const { return sections_.empty(); }

    bool operator==(const SettingsFile&) const = default;

  private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, SettingValue>> entries;
        bool operator==(const Section&) const = default;
    };
    Section* find(std::string_view name);
    const Section* find(std::string_view name) const;

    std::vector<Section> sections_;
};

struct SettingsFile::Parsed {
    SettingsFile file;
    std::vector<std::string> skipped;
};

}  // namespace vel::os
