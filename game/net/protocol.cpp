/*
 * Translates between typed messages and the byte packets exchanged by client and server. A packet
 * starts with its type byte, followed by fixed-width little-endian fields and strings with a
 * 16-bit length in front. The make_ functions append fields through Writer, and the read_
 * functions check type and minimum size in open() and then take the fields through Reader in the
 * same order, so both sides of a message must change together. A reader returns nullopt for a
 * packet it refuses, and counts found in a packet are limited by the bytes really present.
 */
#include "game/net/protocol.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace vel::proto {

uint16_t yaw_to_u16(double radians) {
    if (!std::isfinite(radians)) return 0;
    constexpr double TAU = 2.0 * std::numbers::pi;
    // fmod keeps the sign of its input, so negative angles are lifted by one turn: -pi/2 becomes
    // 3pi/2, three quarters of 65535, sent as 49151.
    double r = std::fmod(radians, TAU);
    if (r < 0) r += TAU;
    // A tiny negative angle plus TAU can round to TAU itself; that is the same heading as 0.
    if (r >= TAU) r = 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(r / TAU * 65535.0) & 0xFFFFu);
}

double yaw_from_u16(uint16_t v) {
    // Both 0 and 65535 mean the same heading, since 65535 stands for the full turn. A heading of
    // pi travels as 32767 and comes back a hair smaller.
    return v / 65535.0 * 2.0 * std::numbers::pi;
}

static bool is_continuation(unsigned char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx.
    return (c & 0xC0) == 0x80;
}

std::string_view cut_utf8(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // The text is longer than max_bytes here, so text[n] is a valid index. For the bytes 61 C3 A9
    // cut at 2, text[2] is a continuation byte, n drops to 1 and only the 61 is kept, not half a
    // character.
    size_t n = max_bytes;
    // Step back over continuation bytes so the cut lands before a lead byte.
    while (n > 0 && is_continuation(static_cast<unsigned char>(text[n])))
        --n;
    return text.substr(0, n);
}

// One code point: a lead byte and up to three continuation bytes; a stray continuation byte
// counts as a code point of its own.
static size_t next_char(std::string_view text, size_t i) {
    // Moves at least one byte whatever it finds, so the loops that call this end on malformed text
    // too. The caller makes sure that i is inside the text.
    ++i;
    for (int k = 0;
         k < 3 && i < text.size() && is_continuation(static_cast<unsigned char>(text[i])); ++k)
        ++i;
    return i;
}

std::string_view first_chars_utf8(std::string_view text, size_t max_chars) {
    size_t i = 0;
    for (size_t chars = 0; i < text.size() && chars < max_chars; ++chars)
        i = next_char(text, i);
    // The result is a view into the caller's text, valid only as long as that text.
    return text.substr(0, i);
}

size_t count_chars_utf8(std::string_view text) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++chars)
        i = next_char(text, i);
    return chars;
}

static bool name_part(std::string_view p) {
    // A part is 2 to 16 ASCII letters and starts with a capital; capitals further on are allowed,
    // digits and accents are not.
    if (p.size() < 2 || p.size() > 16) return false;
    if (p[0] < 'A' || p[0] > 'Z') return false;
    for (size_t i = 1; i < p.size(); ++i) {
        char c = p[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

bool valid_name(std::string_view name) {
    // Splits at the first underscore. A second one falls into the last part, where it is not a
    // letter, so "Ab_Cd_Ef" is refused; "Ab_" fails because its last part is empty.
    size_t us = name.find('_');
    if (us == std::string_view::npos) return false;
    return name_part(name.substr(0, us)) && name_part(name.substr(us + 1));
}

// --- Writer ---

Writer& Writer::u8(uint8_t v) {
    buf_.push_back(v);
    return *this;
}

Writer& Writer::u16(uint16_t v) {
    // Low byte first: 0x1234 is written as 34 12.
    buf_.push_back(static_cast<uint8_t>(v & 0xFF));
    buf_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

Writer& Writer::f32(float v) {
    uint32_t bits;
    // memcpy gives the bit pattern without breaking aliasing rules; the shifts then make the byte
    // order independent of the machine.
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        buf_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return *this;
}

Writer& Writer::str(std::string_view text) {
    // Cut before the length is written, so that the prefix matches the bytes that follow. The
    // prefix counts bytes, not characters.
    std::string_view t = cut_utf8(text, STR_MAX);
    u16(static_cast<uint16_t>(t.size()));
    buf_.insert(buf_.end(), t.begin(), t.end());
    return *this;
}

// --- Reader ---

bool Reader::_have(size_t n) {
    if (left() >= n) return true;
    // A failed read is final: jumping to the end leaves nothing for later reads, which then return
    // zero or empty. Callers can therefore read all the fields and test ok() once.
    ok_ = false;
    pos_ = data_.size();
    return false;
}

uint8_t Reader::u8() {
    return _have(1) ? data_[pos_++] : 0;
}

uint16_t Reader::u16() {
    if (!_have(2)) return 0;
    // Both bytes are widened to int before the shift, so the high one is not lost.
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

float Reader::f32() {
    if (!_have(4)) return 0;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

std::string Reader::str() {
    uint16_t n = u16();
    // Nothing is copied when the announced length exceeds what is left, so a false length cannot
    // read past the packet.
    if (!ok_ || n == 0 || n > left()) return {};
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
}

std::optional<Json> Reader::json_object() {
    std::string text = str();
    // An empty text is no object and is refused before it reaches the parser.
    if (text.empty()) return std::nullopt;
    return parse_json_object(text);
}

// --- client to server ---

Packet make_hello(const Hello& h) {
    return Writer(C_HELLO).u16(h.version).str(h.name).str(h.token).take();
}

static void write_state(Writer& w, const PlayerState& s) {
    // These 16 bytes (three floats, a u16 and two single bytes) are shared by the client's state
    // message and the snapshot entries; read_state_fields() must mirror the order.
    w.f32(s.x).f32(s.y).f32(s.z).u16(s.yaw).u8(s.anim).u8(s.weapon);
}

static PlayerState read_state_fields(Reader& r) {
    PlayerState s;
    s.x = r.f32();
    s.y = r.f32();
    s.z = r.f32();
    s.yaw = r.u16();
    s.anim = r.u8();
    s.weapon = r.u8();
    return s;
}

Packet make_state(const PlayerState& s) {
    Writer w(C_STATE);
    write_state(w, s);
    return w.take();
}

Packet make_chat(std::string_view text) {
    // Limited by characters here; str() then applies its own limit in bytes.
    return Writer(C_CHAT).str(first_chars_utf8(text, CHAT_MAX + 6)).take();
}

Packet make_look(const Json& look) {
    // The copy is made only when there is something to remove, because the caller's look must stay
    // as it is.
    if (look.is_object() && look.contains("owned")) {
        Json copy = look;
        copy.erase("owned");
        return Writer(C_LOOK).json(copy).take();
    }
    return Writer(C_LOOK).json(look).take();
}

Packet make_action(const Json& request) {
    return Writer(C_ACTION).json(request).take();
}

// Opens a reader on p after checking the type byte and the minimum size of the fixed fields.
static std::optional<Reader> open(Bytes p, uint8_t type, size_t min_size) {
    // The explicit empty test protects p[0] even if a caller passes a minimum of 0.
    if (p.size() < min_size || p.empty() || p[0] != type) return std::nullopt;
    Reader r(p);
    // Steps over the type byte, so callers start at the first field.
    r.u8();
    return r;
}

// Messages that carry one str: the text, or one JSON object.
static std::optional<std::string> read_text_message(Bytes p, uint8_t type) {
    // Three bytes are the type and a length prefix, so an empty text is still a valid message
    // here.
    auto r = open(p, type, 3);
    if (!r) return std::nullopt;
    return r->str();
}

static std::optional<Json> read_json_message(Bytes p, uint8_t type) {
    auto r = open(p, type, 3);
    if (!r) return std::nullopt;
    return r->json_object();
}

std::optional<Hello> read_hello(Bytes p) {
    // Seven bytes: type, version and the prefixes of two empty strings.
    auto r = open(p, C_HELLO, 7);
    if (!r) return std::nullopt;
    Hello h;
    h.version = r->u16();
    h.name = r->str();
    h.token = r->str();
    return h;
}

std::optional<PlayerState> read_state(Bytes p) {
    // open() only checks a minimum; a state has no variable part, so a longer packet is refused as
    // well.
    if (p.size() != STATE_SIZE) return std::nullopt;
    auto r = open(p, C_STATE, STATE_SIZE);
    if (!r) return std::nullopt;
    return read_state_fields(*r);
}

std::optional<std::string> read_chat(Bytes p) {
    return read_text_message(p, C_CHAT);
}

std::optional<Json> read_look(Bytes p) {
    return read_json_message(p, C_LOOK);
}

std::optional<Json> read_action(Bytes p) {
    return read_json_message(p, C_ACTION);
}

// --- server to client ---

Packet make_welcome(const Welcome& w) {
    return Writer(S_WELCOME)
        .u16(w.id)
        .str(w.server_name)
        .u16(w.max_players)
        .f32(w.time_of_day)
        .take();
}

Packet make_reject(std::string_view reason) {
    return Writer(S_REJECT).str(reason).take();
}

Packet make_join(std::span<const std::pair<uint16_t, std::string>> players) {
    Writer w(S_JOIN);
    // The count travels in 16 bits, so the list is cut to fit; otherwise 65536 players would be
    // announced as 0.
    size_t n = std::min<size_t>(players.size(), 65535);
    w.u16(static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i)
        w.u16(players[i].first).str(players[i].second);
    return w.take();
}

Packet make_leave(uint16_t id) {
    return Writer(S_LEAVE).u16(id).take();
}

Packet make_snap(uint16_t online, std::span<const SnapEntry> entries) {
    Writer w(S_SNAP);
    // The same 16-bit limit as in make_join(): the count must agree with the entries written
    // below.
    size_t n = std::min<size_t>(entries.size(), 65535);
    w.u16(online).u16(static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) {
        w.u16(entries[i].id);
        write_state(w, entries[i].state);
    }
    return w.take();
}

Packet make_server_chat(const ChatLine& c) {
    return Writer(S_CHAT).u16(c.id).u8(c.kind).str(c.name).str(c.text).take();
}

Packet make_server_look(uint16_t id, const Json& look) {
    return Writer(S_LOOK).u16(id).json(look).take();
}

Packet make_account(const Json& record) {
    return Writer(S_ACCOUNT).json(record).take();
}

Packet make_notice(uint8_t kind, std::string_view text) {
    return Writer(S_NOTICE).u8(kind).str(text).take();
}

std::optional<Welcome> read_welcome(Bytes p) {
    // Eleven bytes is a welcome with an empty server name: 1 + 2 + 2 + 2 + 4.
    auto r = open(p, S_WELCOME, 11);
    if (!r) return std::nullopt;
    Welcome w;
    w.id = r->u16();
    w.server_name = r->str();
    w.max_players = r->u16();
    w.time_of_day = r->f32();
    // The minimum size does not account for the name's own bytes, so the fields behind it can
    // still run out; ok() catches that.
    if (!r->ok()) return std::nullopt;
    return w;
}

std::optional<std::string> read_reject(Bytes p) {
    return read_text_message(p, S_REJECT);
}

std::optional<std::vector<std::pair<uint16_t, std::string>>> read_join(Bytes p) {
    auto r = open(p, S_JOIN, 3);
    if (!r) return std::nullopt;
    uint16_t count = r->u16();
    std::vector<std::pair<uint16_t, std::string>> out;
    // An entry needs at least 4 bytes, an id and a length prefix. The loop stops when fewer are
    // left, whatever the count says, and keeps the entries already read.
    for (uint16_t i = 0; i < count && r->left() >= 4; ++i) {
        uint16_t id = r->u16();
        out.emplace_back(id, r->str());
    }
    return out;
}

std::optional<uint16_t> read_leave(Bytes p) {
    auto r = open(p, S_LEAVE, 3);
    if (!r) return std::nullopt;
    return r->u16();
}

std::optional<Snapshot> read_snap(Bytes p) {
    auto r = open(p, S_SNAP, SNAP_HEADER);
    if (!r) return std::nullopt;
    Snapshot s;
    s.online = r->u16();
    uint16_t count = r->u16();
    // Takes only whole entries that are present: a packet that announces 65535 but holds two
    // yields two. The reserve below is thus bounded by the packet's real size.
    size_t fit = std::min<size_t>(count, r->left() / SNAP_ENTRY);
    s.entries.reserve(fit);
    for (size_t i = 0; i < fit; ++i) {
        SnapEntry e;
        e.id = r->u16();
        e.state = read_state_fields(*r);
        s.entries.push_back(e);
    }
    return s;
}

std::optional<ChatLine> read_server_chat(Bytes p) {
    // Eight bytes: type, id, kind and two empty strings.
    auto r = open(p, S_CHAT, 8);
    if (!r) return std::nullopt;
    ChatLine c;
    c.id = r->u16();
    c.kind = r->u8();
    c.name = r->str();
    c.text = r->str();
    return c;
}

std::optional<LookMsg> read_server_look(Bytes p) {
    auto r = open(p, S_LOOK, 5);
    if (!r) return std::nullopt;
    LookMsg m;
    m.id = r->u16();
    auto look = r->json_object();
    // A look without a valid object is refused as a whole, so the caller keeps the look it had for
    // that id.
    if (!look) return std::nullopt;
    m.look = std::move(*look);
    return m;
}

std::optional<Json> read_account(Bytes p) {
    return read_json_message(p, S_ACCOUNT);
}

std::optional<Notice> read_notice(Bytes p) {
    // Four bytes: type, kind and the prefix of an empty text.
    auto r = open(p, S_NOTICE, 4);
    if (!r) return std::nullopt;
    Notice n;
    n.kind = r->u8();
    n.text = r->str();
    return n;
}

}  // namespace vel::proto
