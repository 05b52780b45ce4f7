#pragma once
// The launcher's icon set: fifteen white monochrome icons (user, profile, gear, cart, play,
// back, star, arrow_ne, chev_l, chev_r, discord, instagram, youtube, whatsapp, close) from the
// packaged "ui/icons" folder, tinted by the widget that shows them. tex() caches per name and
// size; a name outside the set, or a missing file, gives a blank image. Main thread.
#include <string>

#include "engine/render/texture.h"

namespace vel {

class Icons {
  public:
    static TextureRef tex(const std::string& name, int px);
    static bool known(const std::string& name);
};

}  // namespace vel
