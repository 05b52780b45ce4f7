/*
 * Turns shader text into a fixed object that can hand out each stage separately. Both ways of
 * making one, from plain text or as a variant with extra defines, fill in the texts and then run
 * parse once, which records byte offsets, line numbers, uniforms and any error. Those offsets
 * index the text without defines, so the stage bodies are cut from that text and the defines reach
 * the device through the header.
 */
#include "engine/render/shader.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace vel {

namespace {

uint64_t fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Files are read in binary mode, so a line may end in a carriage return; stripping it here lets
// the exact marker comparisons in parse still match. The casts matter because isspace is undefined
// for negative char values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace((unsigned char)s.front()))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace((unsigned char)s.back()))
        s.remove_suffix(1);
    return s;
}

bool is_ident(char c) {
    return std::isalnum((unsigned char)c) || c == '_';
}

}  // namespace

ShaderRef Shader::from_source(std::string text, std::string name) {
    auto s = std::shared_ptr<Shader>(new Shader());
    s->base_ = std::move(text);
    s->text_ = s->base_;
    s->name_ = std::move(name);
    s->parse();
    return s;
}

ShaderRef Shader::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return from_source(ss.str(), path);
}

// Starts again from the text without defines and puts the inherited ones before the new ones, so a
// variant of a variant holds both sets: A, then B, gives A, B.
ShaderRef Shader::with_defines(const std::vector<std::string>& defines) const {
    auto s = std::shared_ptr<Shader>(new Shader());
    s->base_ = base_;
    s->name_ = name_;
    s->defines_ = defines_;
    for (const auto& d : defines)
        s->defines_.push_back(d);
    size_t nl = base_.find('\n');
    size_t cut = nl == std::string::npos ? base_.size() : nl + 1;
    std::string text = base_.substr(0, cut);
    // Without this newline a one-line text would run straight into the first define.
    if (nl == std::string::npos) text += '\n';
    for (const auto& d : s->defines_)
        text += "#define " + d + "\n";
    text += base_.substr(cut);
    s->text_ = std::move(text);
    s->parse();
    return s;
}

void Shader::parse() {
    // Hashes the text with its defines, so the defines and their order count towards the value.
    hash_ = fnv1a(text_);
    error_.clear();
    uniforms_.clear();
    // Walk the lines of the original file: markers split it into common, vertex and fragment.
    size_t pos = 0;
    int line = 1;
    bool first = true;
    vertex_begin_ = fragment_begin_ = std::string::npos;
    while (pos < base_.size()) {
        size_t nl = base_.find('\n', pos);
        size_t next = nl == std::string::npos ? base_.size() : nl + 1;
        std::string_view l = trim(std::string_view(base_).substr(pos, next - pos));
        if (first) {
            if (l.rfind("#version", 0) != 0) error_ = "first line is not a #version line";
            common_begin_ = next;
            first = false;
        } else if (l == "#pragma vertex") {
            vertex_begin_ = next;
            vertex_line_ = line + 1;
            if (fragment_begin_ != std::string::npos) error_ = "vertex stage after the fragment";
        } else if (l == "#pragma fragment") {
            fragment_begin_ = next;
            fragment_line_ = line + 1;
        } else if (l.rfind("uniform ", 0) == 0) {
            // "uniform [precision] type name[...]" up to ';'
            std::string_view rest = l.substr(8);
            size_t semi = rest.find(';');
            if (semi != std::string_view::npos) rest = rest.substr(0, semi);
            std::vector<std::string> words;
            std::string cur;
            for (char c : rest) {
                if (is_ident(c)) {
                    cur += c;
                } else {
                    if (!cur.empty()) words.push_back(cur);
                    cur.clear();
                    if (c == '[') break;
                }
            }
            if (!cur.empty()) words.push_back(cur);
            // The last two words are type and name, which skips a precision word: "uniform highp
            // vec3 tint[4];" gives highp, vec3, tint and stores vec3 and tint.
            if (words.size() >= 2) {
                const std::string& type = words[words.size() - 2];
                const std::string& nm = words.back();
                // A uniform declared in both stages is listed once, with the type seen first.
                if (!declares(nm)) uniforms_.push_back({type, nm});
            }
        }
        pos = next;
        ++line;
    }
    end_ = base_.size();
    // Runs only when nothing else went wrong, so an earlier, more exact message is kept. Empty
    // text ends up here too.
    if (error_.empty() &&
        (vertex_begin_ == std::string::npos || fragment_begin_ == std::string::npos))
        error_ = "missing #pragma vertex or #pragma fragment";
    if (!error_.empty() && !name_.empty()) error_ = name_ + ": " + error_;
}

bool Shader::declares(std::string_view n) const {
    for (const auto& u : uniforms_)
        if (u.name == n) return true;
    return false;
}

std::string Shader::header() const {
    size_t nl = base_.find('\n');
    std::string h = base_.substr(0, nl == std::string::npos ? base_.size() : nl) + "\n";
    for (const auto& d : defines_)
        h += "#define " + d + "\n";
    return h;
}

std::string Shader::stage_body(Stage stage) const {
    // An invalid shader may have a marker offset of npos, which the arithmetic below must not see.
    if (!valid()) return {};
    // The vertex marker ends the common part; the fragment part runs to the end.
    size_t vm = base_.rfind('\n', vertex_begin_ - 2);
    size_t common_end = vm == std::string::npos ? common_begin_ : vm + 1;
    // Restores the original file's numbering, so compile messages point at its lines despite the
    // inserted text.
    std::string out = fmt::format("#line {}\n", common_line_);
    out += base_.substr(common_begin_, common_end - common_begin_);
    if (stage == Stage::Vertex) {
        size_t fm = base_.rfind('\n', fragment_begin_ - 2);
        size_t vend = fm == std::string::npos ? vertex_begin_ : fm + 1;
        out += fmt::format("#line {}\n", vertex_line_);
        out += base_.substr(vertex_begin_, vend - vertex_begin_);
    } else {
        out += fmt::format("#line {}\n", fragment_line_);
        out += base_.substr(fragment_begin_, end_ - fragment_begin_);
    }
    return out;
}

}  // namespace vel
