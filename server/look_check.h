#pragma once
// The server's check of a look a client sends (C_LOOK): it is relayed to other players, so it
// must be a look record and small. The text is scanned for its nesting depth before it is
// parsed, so a deeply nested text costs nothing. Known keys must have their type and length;
// other keys are kept when they hold a short scalar. "owned" is removed.
#include <optional>
#include <string>

#include "engine/core/json.h"
#include "game/net/protocol.h"

namespace vel::server {

constexpr size_t LOOK_TEXT_MAX = 4096;  // bytes of JSON text
constexpr int LOOK_DEPTH_MAX = 2;       // the record and its maps (clothes, uniform, tattoos)

// The look of a C_LOOK packet (type byte included), or nullopt with the reason in why.
std::optional<Json> checked_look(proto::Bytes packet, std::string* why);
// The same check on a look record already parsed (a stored look, a test's value).
bool look_shape_ok(const Json& look, std::string* why);

}  // namespace vel::server
