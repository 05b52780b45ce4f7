#pragma once
// The wire protocol between the game client, the game server and the bots: transport constants,
// the value encodings and one builder and one reader per message.
//
// A message is one ENet packet: a u8 type followed by its fields, little-endian. Builders return
// the complete packet bytes. Readers take the complete packet (type byte included), never read
// past its end, and return nullopt when the type byte differs or the packet is shorter than the
// fixed fields. A str whose byte count is 0 or exceeds the bytes left reads as the empty text and
// consumes only its count. Texts too long for a str (65535 bytes) are cut at a UTF-8 boundary.
// Everything here is stateless and safe to call from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json.h"

namespace vel::proto {

constexpr uint16_t VERSION = 2;
constexpr uint16_t PORT = 7777;
constexpr uint16_t QUERY_OFFSET = 1;
constexpr std::string_view QUERY_MAGIC = "VMQ?";
constexpr int CHANNELS = 3;
constexpr uint8_t CH_RELIABLE = 0;
constexpr uint8_t CH_STATE = 1;
constexpr uint8_t CH_CHAT = 2;
constexpr int TICK_HZ = 10;
// Looks a server takes from one player: LOOK_RATE a second, LOOK_BURST at once.
constexpr double LOOK_RATE = 0.5;
constexpr double LOOK_BURST = 3;
constexpr float VIEW_RANGE = 300.0f;
constexpr int MAX_SNAPSHOT = 64;
constexpr float CHAT_RANGE = 40.0f;
constexpr int CHAT_MAX = 120;
constexpr float SERVICE_RANGE = 14.0f;

// Message types.
constexpr uint8_t C_HELLO = 1, C_STATE = 2, C_CHAT = 3, C_LOOK = 4, C_ACTION = 5;
constexpr uint8_t S_WELCOME = 10, S_REJECT = 11, S_JOIN = 12, S_LEAVE = 13, S_SNAP = 14,
                  S_CHAT = 15, S_LOOK = 16, S_ACCOUNT = 17, S_NOTICE = 18;

// Chat kinds.
constexpr uint8_t CHAT_LOCAL = 0, CHAT_OOC = 1, CHAT_SYSTEM = 2, CHAT_ME = 3, CHAT_DO = 4;
// Notice kinds.
constexpr uint8_t NOTICE_INFO = 0, NOTICE_OK = 1, NOTICE_ERROR = 2;
// Animation codes.
constexpr uint8_t ANIM_IDLE = 0, ANIM_WALK = 1, ANIM_RUN = 2, ANIM_AIR = 3, ANIM_SWIM = 4,
                  ANIM_AIM = 5, ANIM_DRIVE = 6;

constexpr size_t STR_MAX = 65535;  // most bytes a str carries
constexpr size_t STATE_SIZE = 17;  // C_STATE is always this long
constexpr size_t SNAP_HEADER = 5;  // S_SNAP without entries
constexpr size_t SNAP_ENTRY = 18;  // bytes per S_SNAP entry

// yaw16: heading reduced into [0, 2pi), / 2pi * 65535, truncated, masked to 16 bits.
uint16_t yaw_to_u16(double radians);
double yaw_from_u16(uint16_t v);

// The longest prefix of text of at most max_bytes bytes that does not split a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, size_t max_bytes);
// The first max_chars code points of text (a stray continuation byte counts as one).
std::string_view first_chars_utf8(std::string_view text, size_t max_chars);
// Number of code points (same counting as first_chars_utf8).
size_t count_chars_utf8(std::string_view text);

// First_Last: two parts joined by one underscore, each an upper-case A-Z followed by 1 to 15
// ASCII letters.
bool valid_name(std::string_view name);

// Appends encoded values to a growing packet.
class Writer {
  public:
    explicit Writer(uint8_t type) { buf_.push_back(type); }
    Writer& u8(uint8_t v);
    Writer& u16(uint16_t v);
    Writer& f32(float v);
    Writer& str(std::string_view text);  // cut to STR_MAX bytes at a UTF-8 boundary
    Writer& yaw16(double radians) { return u16(yaw_to_u16(radians)); }
    Writer& json(const Json& value) { return str(json_dump(value)); }
    std::vector<uint8_t> take() { return std::move(buf_); }

  private:
    std::vector<uint8_t> buf_;
};

// Reads encoded values from one packet. A read past the end yields 0 (or empty) and marks the
// reader short; nothing beyond the packet is ever touched.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    uint8_t u8();
    uint16_t u16();
    float f32();
    std::string str();
    std::optional<Json> json_object();  // a str holding a JSON object, else nullopt
    size_t left() const { return data_.size() - pos_; }
    bool ok() const { return ok_; }

  private:
    bool _have(size_t n);  // false (and the reader short, at the end) when fewer are left

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The type byte of a packet, 0 for an empty one.
inline uint8_t message_type(std::span<const uint8_t> data) {
    return data.empty() ? 0 : data[0];
}

// --- message records ---

struct Hello {
    uint16_t version = VERSION;
    std::string name;
    std::string token;
};

// A player's state as the client sends it and the snapshot repeats it. The heading is kept in
// its wire form so that a relay repeats it bit for bit.
struct PlayerState {
    float x = 0, y = 0, z = 0;
    uint16_t yaw = 0;
    uint8_t anim = ANIM_IDLE;
    uint8_t weapon = 0;
};

struct SnapEntry {
    uint16_t id = 0;
    PlayerState state;
};

struct Snapshot {
    uint16_t online = 0;
    std::vector<SnapEntry> entries;
};

struct Welcome {
    uint16_t id = 0;
    std::string server_name;
    uint16_t max_players = 0;
    float time_of_day = -1.0f;
};

struct ChatLine {
    uint16_t id = 0;
    uint8_t kind = CHAT_LOCAL;
    std::string name;
    std::string text;
};

struct LookMsg {
    uint16_t id = 0;
    Json look;
};

struct Notice {
    uint8_t kind = NOTICE_INFO;
    std::string text;
};

using Packet = std::vector<uint8_t>;
using Bytes = std::span<const uint8_t>;

// --- client to server ---
Packet make_hello(const Hello& h);
Packet make_state(const PlayerState& s);
Packet make_chat(std::string_view text);  // at most CHAT_MAX + 6 characters are kept
Packet make_look(const Json& look);       // the "owned" key is left out
Packet make_action(const Json& request);

std::optional<Hello> read_hello(Bytes p);
std::optional<PlayerState> read_state(Bytes p);  // exactly STATE_SIZE bytes
std::optional<std::string> read_chat(Bytes p);
std::optional<Json> read_look(Bytes p);    // nullopt unless the text is a JSON object
std::optional<Json> read_action(Bytes p);  // nullopt unless the text is a JSON object

// --- server to client ---
Packet make_welcome(const Welcome& w);
Packet make_reject(std::string_view reason);
Packet make_join(std::span<const std::pair<uint16_t, std::string>> players);
Packet make_leave(uint16_t id);
Packet make_snap(uint16_t online, std::span<const SnapEntry> entries);
Packet make_server_chat(const ChatLine& c);
Packet make_server_look(uint16_t id, const Json& look);
Packet make_account(const Json& record);
Packet make_notice(uint8_t kind, std::string_view text);

std::optional<Welcome> read_welcome(Bytes p);
std::optional<std::string> read_reject(Bytes p);
// Entries that do not fit in the packet are dropped; a count above them is not trusted.
std::optional<std::vector<std::pair<uint16_t, std::string>>> read_join(Bytes p);
std::optional<uint16_t> read_leave(Bytes p);
std::optional<Snapshot> read_snap(Bytes p);
std::optional<ChatLine> read_server_chat(Bytes p);
std::optional<LookMsg> read_server_look(Bytes p);  // nullopt unless the look is an object
std::optional<Json> read_account(Bytes p);         // nullopt unless the record is an object
std::optional<Notice> read_notice(Bytes p);

}  // namespace vel::proto
