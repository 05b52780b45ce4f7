/*
 * Reads and writes a small text format of [section] headers and key=value lines, with true, false,
 * integers, reals and quoted texts as values. parse_lines checks each line and hands the good ones
 * to set, collecting a message for each bad one; parse then refuses the whole text, while load
 * warns and keeps the rest. to_text writes the sections in stored order, using escapes that
 * parse_text undoes. update joins the two halves: load, change, move a damaged file aside, save.
 * Comments and blank lines are not stored, so saving drops them.
 */
#include "engine/os/settings_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include "engine/core/log.h"
#include "engine/os/files.h"

namespace vel::os {
namespace {

// The file is small; anything larger than this is not ours.
constexpr uint64_t MAX_FILE_BYTES = 1 << 20;

// '\r' is removed only at the end, which is where files with CRLF line endings leave it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A line as it may be shown: printable ASCII and well-formed UTF-8 stay, every other byte (control
// characters, stray bytes of a binary file) becomes '?'.
std::string shown_text(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        // The lead byte announces the length of the sequence: 0xC3 0xA9 starts with 0xC3, so n is
        // 2.
        size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
        if (c >= 0x80 && n == 1) n = 0;  // a continuation or invalid lead byte
        // A sequence cut off by the end of the line is not ok. This happens when the caller's
        // 80-byte limit splits a character.
        bool ok = n > 0 && i + n <= line.size();
        for (size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
        if (ok && n == 1) ok = c >= 0x20 && c != 0x7F;
        if (ok) {
            out.append(line.substr(i, n));
            i += n;
        } else {
            out += '?';
            // Moves on by one byte only, so a good character right after a stray byte is still
            // shown: 'a', 0x80, 'b' becomes "a?b".
            ++i;
        }
    }
    return out;
}

// A settings file is read again by every setting asked for: each of its warnings is printed
// once per run, not on every read.
void warn_once(const std::string& text) {
    // Shared by all callers for the whole run. The lock covers only the set and is released before
    // the message is printed.
    static std::mutex mutex;
    static std::set<std::string> shown;
    {
        std::lock_guard lock(mutex);
        if (!shown.insert(text).second) return;
    }
    warnf("{}", text);
}

// Refuses names that would not survive a save and a load: trim would eat outer blanks, a line
// break would end the line, a key starting with '[', ';' or '#' would read as a header or comment,
// and '=' would move the split. An empty section name is allowed and stands for the keys above the
// first header.
bool valid_name(std::string_view name, bool is_key) {
    if (name != trim(name)) return false;
    if (is_key && (name.empty() || name.front() == '[' || name.front() == ';' ||
                   name.front() == '#' || name.find('=') != std::string_view::npos))
        return false;
    if (!is_key && name.find(']') != std::string_view::npos) return false;
    for (char c : name)
        if (c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

// Returns -1 for anything that is not a hex digit, so callers can test the sign.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> parse_text(std::string_view v) {
    // v starts with '"'; the closing quote must be the last character.
    std::string out;
    size_t i = 1;
    while (i < v.size()) {
        char c = v[i];
        // A quote that is not the last character refuses the value, as in "a"b.
        if (c == '"') return i + 1 == v.size() ? std::optional<std::string>(out) : std::nullopt;
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= v.size()) return std::nullopt;
        char e = v[i + 1];
        // Steps over the backslash and the letter, so in the 'x' case i is already at the first
        // hex digit.
        i += 2;
        switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'x': {
                // Both digits must be there: \x41 gives 4 * 16 + 1 = 65, the letter A, while \x4
                // before the end of the value is refused.
                if (i + 2 > v.size()) return std::nullopt;
                int hi = hex_digit(v[i]), lo = hex_digit(v[i + 1]);
                if (hi < 0 || lo < 0) return std::nullopt;
                out.push_back(char(hi * 16 + lo));
                i += 2;
                break;
            }
            default:
                // An unknown escape makes the whole value invalid instead of being guessed at.
                return std::nullopt;
        }
    }
    return std::nullopt;  // no closing quote
}

std::optional<SettingValue> parse_value(std::string_view v) {
    if (v == "true") return SettingValue(true);
    if (v == "false") return SettingValue(false);
    if (!v.empty() && v.front() == '"') {
        auto t = parse_text(v);
        if (!t) return std::nullopt;
        return SettingValue(std::move(*t));
    }
    std::string_view num = v;
    // std::from_chars accepts a minus sign but no plus sign.
    if (!num.empty() && num.front() == '+') num.remove_prefix(1);
    if (num.empty()) return std::nullopt;
    const char* end = num.data() + num.size();
    // The spelling decides the type: 42 is an integer, while 42.0 and 4e1 are reals. An integer
    // too big for int64_t is refused, not turned into a real.
    bool integer = num.find_first_not_of("-0123456789") == std::string_view::npos;
    if (integer) {
        int64_t i = 0;
        auto [p, ec] = std::from_chars(num.data(), end, i);
        if (ec != std::errc() || p != end) return std::nullopt;
        return SettingValue(i);
    }
    double d = 0;
    auto [p, ec] = std::from_chars(num.data(), end, d);
    // Requiring p to reach the end refuses trailing characters, as in 1.5x.
    if (ec != std::errc() || p != end) return std::nullopt;
    return SettingValue(d);
}

void write_text(std::string& out, const std::string& s) {
    static const char* HEX = "0123456789abcdef";
    out.push_back('"');
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Other control characters become two hex digits, 0x1f giving \x1f. The unsigned
                // value matters: bytes from 0x80 up pass unchanged, so UTF-8 text stays readable
                // in the file.
                if (u < 0x20 || u == 0x7f) {
                    out += "\\x";
                    out.push_back(HEX[u >> 4]);
                    out.push_back(HEX[u & 15]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

void write_value(std::string& out, const SettingValue& v) {
    if (auto* b = std::get_if<bool>(&v)) {
        out += *b ? "true" : "false";
    } else if (auto* i = std::get_if<int64_t>(&v)) {
        out += std::to_string(*i);
    } else if (auto* d = std::get_if<double>(&v)) {
        char buf[64];
        // Shortest text that reads back to the same bits.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *d);
        // The isfinite test below keeps ".0" off "inf" and "nan", which would not parse with it.
        std::string s(buf, ec == std::errc() ? p : buf);
        // Keep it recognisably real: "1" would read back as an integer.
        if (std::isfinite(*d) && s.find_first_of(".e") == std::string::npos) s += ".0";
        out += s;
    } else {
        write_text(out, std::get<std::string>(v));
    }
}

}  // namespace

SettingsFile::Parsed SettingsFile::parse_lines(std::string_view text) {
    Parsed out;
    std::string section;
    bool section_ok = true;  // false after a broken header: its keys have no known section
    size_t pos = 0;
    // The <= lets a last line without a newline through; a text ending in one gets an extra empty
    // line, which is ignored. Counting in the loop header keeps the numbers right across every
    // continue.
    for (int number = 1; pos <= text.size(); ++number) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        // Only records the message; the caller still has to continue to the next line.
        auto skip = [&](std::string_view why) {
            const std::string shown = shown_text(line.substr(0, 80));
            out.skipped.push_back("line " + std::to_string(number) + ": '" + shown +
                                  "': " + std::string(why));
        };
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        // Comment lines have already been passed over, so a NUL inside one is not reported.
        if (line.find('\0') != std::string_view::npos) {
            skip("holds a NUL byte");
            continue;
        }
        if (line.front() == '[') {
            // The size test keeps size() - 2 below from wrapping. "[ video ]" gives the name
            // "video".
            const bool closed = line.size() >= 2 && line.back() == ']';
            const std::string_view name =
                closed ? trim(line.substr(1, line.size() - 2)) : std::string_view();
            if (!closed || !valid_name(name, false)) {
                skip("not a [section] header; the keys below it are skipped too");
                section_ok = false;
                continue;
            }
            section = std::string(name);
            section_ok = true;
            continue;
        }
        if (!section_ok) {
            skip("below a broken section header");
            continue;
        }
        // The first '=' splits the line, so a text value may hold more of them: title="a=b".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            skip("not key=value");
            continue;
        }
        const std::string_view key = trim(line.substr(0, eq));
        if (!valid_name(key, true)) {
            skip("not a valid key");
            continue;
        }
        auto value = parse_value(trim(line.substr(eq + 1)));
        if (!value) {
            skip("not a value (true, false, a number or a quoted text)");
            continue;
        }
        // set replaces an existing value, so the last of several equal keys wins without a
        // message. A section comes into being only here, which means a header without keys leaves
        // no trace.
        out.file.set(section, key, std::move(*value));
    }
    return out;
}

// The strict reading: a single skipped line rejects the whole text.
std::optional<SettingsFile> SettingsFile::parse(std::string_view text) {
    Parsed p = parse_lines(text);
    if (!p.skipped.empty()) return std::nullopt;
    return std::move(p.file);
}

SettingsFile SettingsFile::load(const std::string& path, bool* whole) {
    // Settles the answer for a failed read: a missing file has nothing to lose and counts as
    // whole, while one that exists but cannot be read does not.
    if (whole) *whole = !file_exists(path);
    auto text = read_file(path, MAX_FILE_BYTES);
    if (!text) {
        // A missing file is no cause for a warning; one over MAX_FILE_BYTES is, since read_file
        // refuses it as well.
        if (file_exists(path))
            warn_once(fmt::format("[settings] {} cannot be read: using the defaults", path));
        return {};
    }
    Parsed p = parse_lines(*text);
    for (const std::string& s : p.skipped)
        warn_once(fmt::format("[settings] {} {} (skipped)", path, s));
    if (whole) *whole = p.skipped.empty();
    return std::move(p.file);
}

bool SettingsFile::update(const std::string& path,
                          const std::function<bool(SettingsFile&)>& change) {
    bool whole = true;
    SettingsFile f = load(path, &whole);
    // When change returns false nothing on disk is touched, and a damaged file stays where it is.
    if (!change(f)) return false;
    // f holds only the lines that could be read, so saving it over the file would lose the others.
    // The file is first moved to the ".broken" name, replacing an earlier one there; if that
    // fails, nothing is saved.
    if (!whole) {
        // A rename keeps the bytes we could not read, even those of a file too big to load.
        const std::string kept = path + ".broken";
        if (std::rename(path.c_str(), kept.c_str()) != 0) {
            warnf("[settings] cannot keep {} as {}: not saving over it", path, kept);
            return false;
        }
        warnf("[settings] {} as it was is kept in {}", path, kept);
    }
    return f.save(path);
}

// Keys and section names go out unescaped, which relies on set having passed them through
// valid_name.
std::string SettingsFile::to_text() const {
    std::string out;
    for (const Section& s : sections_) {
        if (s.entries.empty()) continue;
        if (!s.name.empty()) {
            // The blank line goes between sections only, never at the top of the file.
            if (!out.empty()) out.push_back('\n');
            out += "[" + s.name + "]\n";
        }
        for (const auto& [k, v] : s.entries) {
            out += k;
            out.push_back('=');
            write_value(out, v);
            out.push_back('\n');
        }
    }
    return out;
}

bool SettingsFile::save(const std::string& path) const {
    return write_file_atomic(path, to_text());
}

// Treat the returned pointer as good only until sections are added or removed.
SettingsFile::Section* SettingsFile::find(std::string_view name) {
    for (Section& s : sections_)
        if (s.name == name) return &s;
    return nullptr;
}

const SettingsFile::Section* SettingsFile::find(std::string_view name) const {
    // The cast is harmless because the other find only searches and changes nothing.
    return const_cast<SettingsFile*>(this)->find(name);
}

bool SettingsFile::set(std::string_view section, std::string_view key, SettingValue value) {
    // Refusing bad names here, with nothing stored, is what keeps the output of to_text readable
    // by parse_lines.
    if (!valid_name(section, false) || !valid_name(key, true)) return false;
    Section* s = find(section);
    if (!s) {
        // Keys without a section are written before the first header, so keep that section
        // first in memory as well.
        auto at = section.empty() ? sections_.begin() : sections_.end();
        s = &*sections_.insert(at, Section{std::string(section), {}});
    }
    for (auto& [k, v] : s->entries)
        if (k == key) {
            // An existing key keeps its place in the file, though its value may change type.
            v = std::move(value);
            return true;
        }
    s->entries.emplace_back(std::string(key), std::move(value));
    return true;
}

bool SettingsFile::erase(std::string_view section, std::string_view key) {
    Section* s = find(section);
    if (!s) return false;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
        if (it->first == key) {
            s->entries.erase(it);
            // The last key takes its section with it, so sections() does not list an empty one. s
            // must not be used after this.
            if (s->entries.empty())
                std::erase_if(sections_, [&](const Section& x) { return x.name == section; });
            // Returning at once matters, as the erase above has invalidated the iterator.
            return true;
        }
    return false;
}

// nullptr means that the section or the key is missing. Otherwise the pointer leads into this
// object, so it should not be kept across a set or erase.
const SettingValue* SettingsFile::get(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s) return nullptr;
    for (const auto& [k, v] : s->entries)
        if (k == key) return &v;
    return nullptr;
}

// A value of another type counts as missing: the integer 1 is not true and gives def.
bool SettingsFile::get_bool(std::string_view s, std::string_view k, bool def) const {
    const SettingValue* v = get(s, k);
    const bool* b = v ? std::get_if<bool>(v) : nullptr;
    return b ? *b : def;
}

// Reals are not converted, so a stored 2.0 gives def.
int64_t SettingsFile::get_int(std::string_view s, std::string_view k, int64_t def) const {
    const SettingValue* v = get(s, k);
    const int64_t* i = v ? std::get_if<int64_t>(v) : nullptr;
    return i ? *i : def;
}

// Integers are accepted too, because a hand-written "1" is parsed as one. Beyond 2^53 the
// conversion may round.
double SettingsFile::get_real(std::string_view s, std::string_view k, double def) const {
    const SettingValue* v = get(s, k);
    if (!v) return def;
    if (auto* d = std::get_if<double>(v)) return *d;
    if (auto* i = std::get_if<int64_t>(v)) return double(*i);
    return def;
}

std::string SettingsFile::get_text(std::string_view s, std::string_view k,
                                   std::string_view def) const {
    const SettingValue* v = get(s, k);
    const std::string* t = v ? std::get_if<std::string>(v) : nullptr;
    return t ? *t : std::string(def);
}

// Names come in stored order; the section without a header appears as an empty string, at the
// front.
std::vector<std::string> SettingsFile::sections() const {
    std::vector<std::string> out;
    for (const Section& s : sections_)
        out.push_back(s.name);
    return out;
}

// An unknown section gives an empty list. The names are copies, so a caller may erase keys while
// walking through them.
std::vector<std::string> SettingsFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            out.push_back(e.first);
    return out;
}

}  // namespace vel::os
