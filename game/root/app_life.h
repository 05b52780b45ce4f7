#pragma once
// The app's life cycle on a phone: the system may send it to the background at any moment (the
// home button, a call) and may kill it there without another word. So going to the background
// saves the profile at once; the session, the settings and the scene stay as they are, and the
// main loop keeps polling the network while nothing is drawn. Coming back makes the GL context
// current again on the (possibly new) surface. When the system lost the context meanwhile,
// the render device makes its objects again in the new one; what keeps no CPU copy (the
// streamed world) streams again.
//
// Main thread only.
#include <functional>
#include <string>

namespace vel {

class MainLoop;
class RenderDevice;
namespace streaming {
class WorldStreamer;
}

// Installs the life-cycle hooks on the loop. resume_gl (may be empty: headless) makes the GL
// context current again and returns false, with the reason, when it is gone.
void install_app_life(MainLoop& loop, std::function<bool(std::string*)> resume_gl = {});

}  // namespace vel

namespace vel {

// A lost GL context takes the streamed world's meshes and textures with it (they drop their CPU
// copy once uploaded): on the device's context_reset the streamer given by `streamer` (null
// while there is none, as in the launcher) streams the ring around the player again.
void restream_on_context_loss(RenderDevice& device,
                              std::function<streaming::WorldStreamer*()> streamer);

}  // namespace vel
