#pragma once
// The character database file (custom/custom_data.json) of the demo content, built from the
// content tables and the part lists of the generated models.
#include <map>
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace vel::chargen {

struct ModelInfo {
    std::string key;
    std::vector<std::string> parts;  // part names by surface index
    std::vector<std::string> hairs;  // hair parts by style
};

Json build_database(const std::map<std::string, ModelInfo>& models, bool reduced);

// Every texture the database names, as (picture kind, argument) so the generator can draw it.
struct TextureJob {
    std::string rel;   // path under the asset root
    std::string kind;  // skin, head, hair, feature, tattoo, cloth, police
    std::string arg;   // tone index, colour id, feature or item name
};
std::vector<TextureJob> texture_jobs(bool reduced);

}  // namespace vel::chargen
