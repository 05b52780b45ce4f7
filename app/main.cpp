// The Velmora client: opens the window (or, with --headless, runs on the null renderer),
// assembles the game scene under its game root and runs the main loop.
//
//   --headless        no window and no GL: the null render device (tests, servers without GPU)
//   --frames=N        quit after N frames (tests and captures)
//   --window=WxH      window size in pixels
//   --launcher        start in the launcher (also --launcher-shot, --download-test)
//   --cdn=URL         the launcher's content server for this run
#include <cstdlib>
#include <string>

#include "engine/core/app.h"
#include "engine/core/args.h"
#include "engine/core/log.h"
#include "engine/os/device.h"
#include "engine/render/gl_device.h"
#include "engine/render/render_device.h"
#include "engine/render/viewport.h"
#include "engine/render/window.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/game_root.h"
#include "game/launcher/launcher.h"

using namespace vel;

namespace {

void parse_size(const std::string& text, int& w, int& h) {
    int a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%dx%d", &a, &b) == 2 && a >= 64 && b >= 64 && a <= 8192 &&
        b <= 8192) {
        w = a;
        h = b;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Args::set(argc, argv);
    os::return_freed_memory_promptly();
    const bool headless = Args::has("--headless");
    long frame_limit = -1;
    if (auto f = Args::value("--frames=")) frame_limit = std::strtol(f->c_str(), nullptr, 10);

    WindowOptions opts;
    if (auto s = Args::value("--window=")) parse_size(*s, opts.width, opts.height);

    std::unique_ptr<Window> window;
    std::unique_ptr<RenderDevice> device;
    if (headless) {
        device = RenderDevice::create_null();
    } else {
        std::string error;
        window = Window::create(opts, &error);
        if (window) device = create_gl_device(*window, &error);
        if (!device) {
            warnf("velmora: cannot open a window with OpenGL 3.3: {}", error);
            warnf("velmora: run with --headless to start without a display");
            return 1;
        }
    }

    const int width = window ? window->width() : opts.width;
    const int height = window ? window->height() : opts.height;
    std::unique_ptr<Viewport> viewport = Viewport::for_window(width, height);

    SceneTree tree;
    GameRoot* game = nullptr;
    auto enter_game = [&] {
        game = static_cast<GameRoot*>(tree.set_root(std::make_unique<GameRoot>(device.get())));
        game->viewport = viewport.get();
        viewport->scene = &game->scene();
        // Until the player and its camera rig exist, a fixed camera looks over the city.
        auto* camera = game->emplace<Camera3D>("StartCamera");
        camera->set_transform(Transform3D::from_yaw(0.0f, glm::vec3(178.5f, 60.0f, 1100.0f)));
        camera->make_current();
        game->start();
        camera->far = game->camera_far;
    };
    bool want_game = false;
    const bool launcher =
        Args::has("--launcher") || Args::has("--launcher-shot") || Args::has("--download-test");
    if (launcher && !automated_run()) {
        // The online join waits for the network session; until then it reports a failure and
        // the player can go on offline.
        LauncherHooks hooks;
        hooks.start_game = [&] { want_game = true; };
        hooks.capture = [&](const std::string& path) {
            return device->capture_png(*viewport, path);
        };
        auto root = std::make_unique<Node>("LauncherRoot");
        root->emplace<Launcher>(std::move(hooks));
        tree.set_root(std::move(root));
    } else {
        enter_game();
    }

    MainLoop loop(tree);
    loop.render = [&](double) {
        if (window) viewport->set_size(window->width(), window->height());
        if (game) game->sync();
        viewport->canvas.clear();
        draw_canvas_layers(tree.root(), glm::vec2(viewport->width(), viewport->height()),
                           viewport->canvas);
        device->begin_frame();
        device->render(*viewport);
        device->end_frame();
        if (window) window->swap();
        if (game) game->frame_drawn();
        if (frame_limit >= 0 && long(loop.frames()) + 1 >= frame_limit) request_quit();
        if (want_game) {
            want_game = false;
            enter_game();
        }
    };
    if (headless) {
        // No SDL video: frames come from a fixed clock.
        loop.event_source = [](std::vector<InputEvent>&) {};
    }
    int rc = loop.run();
    log_line("[game]", "bye");
    return rc;
}
