#pragma once
// The OpenGL 3.3 core backend (GLES 3.0 subset) of the render device, on the context of a
// Window. nullptr with error when the context lacks what it needs.
#include <memory>
#include <string>

#include "engine/render/render_device.h"
#include "engine/render/window.h"

namespace vel {

std::unique_ptr<RenderDevice> create_gl_device(Window& window, std::string* error = nullptr);

}  // namespace vel
