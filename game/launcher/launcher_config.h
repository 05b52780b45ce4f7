#pragma once
// The launcher's configuration and the texts it derives from it and from the download state.
// The configuration is merged shallowly from the packaged config/launcher.json, the cached
// remote copy launcher_cache.json (every key but "cdn") and the per-user launcher.json
// override (every key); a file that is missing or not a JSON object adds nothing. Any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace vel::launcher {

Json merge_config(const Json& packaged, const Json& cache, const Json& user);
// Reads the three files (packaged resources, per-user data directory) and merges them.
Json load_config();

// "cdn" begins with "http" and holds no "SEU_IP" placeholder.
bool cdn_configured(const Json& config);

// "%.2f GB" from 1 GiB on, else "%.0f MB".
std::string format_size(int64_t bytes);
// The download screen's detail line for a phase, sizes and speed (bytes per second).
std::string download_detail(const std::string& phase, int64_t downloaded, int64_t total,
                            double speed, const std::string& error);
// "Link do %s em breve." with the social name's first letter upper-cased.
std::string link_soon_toast(const std::string& social);
// (index + step) modulo count, never negative.
int step_index(int index, int step, int count);
// "●" for the current item, "○" for the others, separated by spaces.
std::string news_dots(int index, int count);

// The home screen's version line: the build's project version and the wire protocol's.
std::string version_line();

// Why a roleplay name stored in the settings cannot join, for the log line of a development
// run that starts offline instead; empty when the name is valid. Bytes outside printable
// ASCII are shown as \xNN, so a damaged settings file prints no raw bytes.
std::string stored_name_problem(std::string_view stored);

}  // namespace vel::launcher
