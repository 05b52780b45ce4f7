#pragma once
// The look record of a character and the stateless operations on it: the default look of a
// gender, the repair of any incoming value into a complete look, the worn clothes, and the
// dressing plan that says which model parts are drawn with which texture. The database rules
// come from CustomDB; a look never makes these operations fail: unknown names are skipped and
// out-of-range numbers are clamped. Main thread only (through CustomDB).
#include <array>
#include <string>

#include "engine/core/json.h"
#include "game/characters/custom_db.h"

namespace vel {

class Appearance {
  public:
    // The cloth types the shop cart prices, in order.
    static const std::array<const char*, 12> CLOTH_TYPES;

    static Json default_for(const std::string& gender);
    // Any value: a map with "gender" is completed over that gender's default, anything else
    // becomes the default female look.
    static Json normalize(const Json& value);
    static const Json& active_clothes(const Json& look);
    // The look must be normalized.
    static DressingPlan plan(const Json& look);
    static int hair_style(const std::string& gender, const std::string& hair);
    // The dressed mesh of the look on the model of its skin (null when the model is unknown).
    static std::shared_ptr<Mesh> dressed_mesh(const Json& look);
    // Sets the holder's mesh to the dressed mesh; false when none could be built.
    static bool apply_to(MeshRef& holder_mesh, const Json& look);
    // The look as it leaves the device: a deep copy without "owned".
    static std::string to_json(const Json& look);
    // What decides that two looks need another model: the model key of the skin.
    static std::string look_key(const Json& look);
};

}  // namespace vel
