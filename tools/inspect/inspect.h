#pragma once
// Describes an asset file as JSON: models (KTM1), LOD index files (KTL1), collision files
// (KTC1), asset packs (VMP1) and glTF (binary or text). "problems" lists what is malformed;
// a file that cannot be read or is of an unknown kind has a problem too. Never throws.
#include <string>

#include "engine/core/json.h"

namespace vel::inspect {

struct Report {
    Json json;
    bool ok = false;  // no problems
};

Report inspect_file(const std::string& path);

}  // namespace vel::inspect
