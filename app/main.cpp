// The Velmora client: opens the window (or, with --headless, runs on the null renderer),
// assembles the game scene under its game root and runs the main loop.
//
//   --headless        no window and no GL: the null render device (tests, servers without GPU)
//   --frames=N        quit after N frames (tests and captures)
//   --window=WxH      window size in pixels
//   --join=HOST:PORT  joins that game server before the game scene starts (with --name=)
//   --name=First_Last the roleplay name for --join
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/app.h"
#include "engine/core/args.h"
#include "engine/core/log.h"
#include "engine/os/clock.h"
#include "engine/os/device.h"
#include "engine/render/gl_device.h"
#include "engine/render/render_device.h"
#include "engine/render/viewport.h"
#include "engine/render/window.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/game_root.h"
#include "game/net/net.h"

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

// Joins the server named by --join before the game scene exists, as the launcher's play button
// does, waiting for the welcome or the failure. False (with the reason printed) when the flags
// are malformed; a join the server refuses or that times out leaves the game offline.
bool join_from_flags() {
    auto target = Args::value("--join=");
    if (!target) return true;
    const std::string name = Args::value("--name=").value_or("");
    if (!proto::valid_name(name)) {
        warnf("velmora: --join needs --name=First_Last (two capitalised parts, letters only)");
        return false;
    }
    std::string host = *target;
    uint16_t port = proto::PORT;
    if (const size_t colon = target->rfind(':'); colon != std::string::npos) {
        host = target->substr(0, colon);
        char* end = nullptr;
        const long p = std::strtol(target->c_str() + colon + 1, &end, 10);
        if (end == target->c_str() + colon + 1 || *end != '\0' || p < 1 || p > 65535) {
            warnf("velmora: --join={}: the port must be a number from 1 to 65535", *target);
            return false;
        }
        port = uint16_t(p);
    }
    bool done = false;
    auto ok = Net().joined.connect([&] { done = true; });
    auto failed = Net().join_failed.connect([&](const std::string&) { done = true; });
    Net().join(host, port, name);
    double last = os::monotonic_seconds();
    while (!done && Net().state != NetSession::State::OFFLINE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double now = os::monotonic_seconds();
        Net().update(now - last);
        last = now;
    }
    Net().joined.disconnect(ok);
    Net().join_failed.disconnect(failed);
    if (!Net().is_online()) log_line("[net]", "playing offline");
    return true;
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

    if (!join_from_flags()) return 2;

    SceneTree tree;
    auto* game = static_cast<GameRoot*>(tree.set_root(std::make_unique<GameRoot>(device.get())));
    game->viewport = viewport.get();
    viewport->scene = &game->scene();
    // Until the player and its camera rig exist, a fixed camera looks over the city.
    auto* camera = game->emplace<Camera3D>("StartCamera");
    camera->set_transform(Transform3D::from_yaw(0.0f, glm::vec3(178.5f, 60.0f, 1100.0f)));
    camera->make_current();
    game->start();
    camera->far = game->camera_far;

    MainLoop loop(tree);
    // The session runs on real time: the weapon wheel slows the game clock, not the network.
    double net_clock = os::monotonic_seconds();
    loop.render = [&](double) {
        const double now = os::monotonic_seconds();
        Net().update(now - net_clock);
        net_clock = now;
        if (window) viewport->set_size(window->width(), window->height());
        game->sync();
        viewport->canvas.clear();
        draw_canvas_layers(game, glm::vec2(viewport->width(), viewport->height()),
                           viewport->canvas);
        device->begin_frame();
        device->render(*viewport);
        device->end_frame();
        if (window) window->swap();
        game->frame_drawn();
        if (frame_limit >= 0 && long(loop.frames()) + 1 >= frame_limit) request_quit();
    };
    if (headless) {
        // No SDL video: frames come from a fixed clock.
        loop.event_source = [](std::vector<InputEvent>&) {};
    }
    int rc = loop.run();
    Net().leave();  // the server sees a clean disconnect
    log_line("[game]", "bye");
    return rc;
}
