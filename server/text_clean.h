#pragma once
// Texts players write (chat, messages, posts) before anyone else sees them: valid UTF-8 only,
// no control characters (they become spaces) and no bidirectional overrides or marks (dropped,
// so a line cannot turn the text after it around), trimmed, at most max_chars code points.
#include <string>
#include <string_view>

namespace vel::server {

std::string clean_player_text(std::string_view in, size_t max_chars);

}  // namespace vel::server
