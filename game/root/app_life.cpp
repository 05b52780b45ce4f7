#include "game/root/app_life.h"

#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/render/render_device.h"
#include "game/core/profile.h"
#include "game/streaming/world_streamer.h"

namespace vel {

void install_app_life(MainLoop& loop, std::function<bool(std::string*)> resume_gl) {
    loop.on_background = [] {
        // A look that never loaded (no character yet, or a broken file kept for the player to
        // mend) is not written over the file.
        if (Game().look.empty()) return;
        if (Game().save())
            log_line("[game]", "to the background: profile saved");
        else
            warnf("[game] to the background: the profile could not be saved to {}",
                  ProfileStore::profile_path());
    };
    loop.on_foreground = [resume = std::move(resume_gl)] {
        std::string error;
        if (resume && !resume(&error)) {
            warnf("[game] back from the background without a picture: {}", error);
            return;
        }
        log_line("[game]", "back from the background");
    };
}

void restream_on_context_loss(RenderDevice& device,
                              std::function<streaming::WorldStreamer*()> streamer) {
    device.context_reset.connect([streamer = std::move(streamer)] {
        if (streaming::WorldStreamer* s = streamer ? streamer() : nullptr) s->restream_all();
    });
}

}  // namespace vel
