#pragma once
// The app's life cycle on a phone: the system may send it to the background at any moment (the
// home button, a call) and may kill it there without another word. So going to the background
// saves the profile at once; the session, the settings and the scene stay as they are, and the
// main loop keeps polling the network while nothing is drawn. Coming back makes the GL context
// current again on the (possibly new) surface.
//
// Main thread only.
#include <functional>
#include <string>

namespace vel {

class MainLoop;

// Installs the life-cycle hooks on the loop. resume_gl (may be empty: headless) makes the GL
// context current again and returns false, with the reason, when it is gone.
void install_app_life(MainLoop& loop, std::function<bool(std::string*)> resume_gl = {});

}  // namespace vel
