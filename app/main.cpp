// The Velmora client: opens the window (or, with --headless, runs on the null renderer),
// assembles the game scene under its game root and runs the main loop.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/core/args.h"
#include "engine/core/flags.h"
#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/input/input.h"
#include "engine/os/clock.h"
#include "engine/os/device.h"
#include "engine/os/paths.h"
#include "engine/render/gl_device.h"
#include "engine/render/render_device.h"
#include "engine/render/viewport.h"
#include "engine/render/window.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/settings.h"
#include "game/launcher/launcher.h"
#include "game/launcher/launcher_config.h"
#include "game/net/net.h"
#include "game/player/touch_controls.h"
#include "game/player/ui_draw.h"
#include "game/root/app_life.h"
#include "game/root/dev_runs.h"
#include "game/root/game_root.h"

#ifdef __ANDROID__
// Renames main() to SDL_main, which SDL's Java activity calls from libmain.so.
#include <SDL_main.h>
#endif

using namespace vel;

namespace {

// What the program itself acts on; the options of the game scene and the launcher are in
// `game`, handed to them as one value.
struct ClientOptions {
    GameOptions game;
    bool headless = false, low = false, high = false, uncapped = false, low_memory = false;
    long frames = -1;
    double hd = 0.0;
    std::string cdn;
    bool launcher = false;
    WindowOptions window;
    os::SafeInsets safe;
    std::string join_host, name;
    uint16_t join_port = proto::PORT;
};

std::string check_server(const std::string& text, ClientOptions& o) {
    o.join_host = text;
    o.join_port = proto::PORT;
    if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        o.join_host = text.substr(0, colon);
        int port = 0;
        auto [end, ec] = std::from_chars(text.data() + colon + 1, text.data() + text.size(), port);
        if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
            return "'" + text + "' is not HOST:PORT with a port from 1 to 65535";
        o.join_port = uint16_t(port);
    }
    if (o.join_host.empty()) return "'" + text + "' names no host";
    return {};
}

std::string check_safe_area(const std::string& text, os::SafeInsets& safe) {
    float l = 0, t = 0, r = 0, b = 0;
    char rest = 0;
    const auto side_ok = [](float v) { return v >= 0 && v <= 1024; };
    if (std::sscanf(text.c_str(), "%f,%f,%f,%f%c", &l, &t, &r, &b, &rest) != 4 || !side_ok(l) ||
        !side_ok(t) || !side_ok(r) || !side_ok(b))
        return "'" + text + "' is not L,T,R,B with each side from 0 to 1024 pixels";
    safe = {l, t, r, b};
    return {};
}

std::string check_size(const std::string& text, WindowOptions& opts) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 64 ||
        h < 64 || w > 8192 || h > 8192)
        return "'" + text + "' is not WxH with each side from 64 to 8192";
    opts.width = w;
    opts.height = h;
    return {};
}

// The client's flags, parsed once into the options (a typo is refused before a window opens).
Flags client_flags(ClientOptions& o) {
    Flags f("velmora", "the Velmora client", Flags::ValueForm::equals_only);
    f.toggle("--headless", &o.headless, "no window and no GL: the null renderer");
    f.integer("--frames", &o.frames, "N", "quit after N frames", 0L, 1L << 30);
    f.toggle("--uncapped", &o.uncapped,
             "with --headless, frames as fast as they come (benchmarks); else 60 per second");
    f.custom("--window", "WxH", "window size in pixels (1280x720)",
             [&o](const std::string& v) { return check_size(v, o.window); });
    f.toggle("--low", &o.low, "force the low quality level");
    f.toggle("--high", &o.high, "force the high quality level");
    f.toggle("--low-memory", &o.low_memory,
             "force the phone preset for 3 GiB of memory (fewer, smaller cells and textures)");
    f.number("--hd", &o.hd, "METRES", "detailed-cell distance", 1.0, 20000.0);
    f.toggle("--no-vis-range", &o.game.no_vis_range, "no per-group visibility ranges");
    f.toggle("--test", &o.game.test, "print the [test] line every 3 s; keyboard and mouse ignored");
    f.toggle("--gles", &o.window.gles,
             "run on an OpenGL ES 3.0 context, as phones do (development)");
    f.custom("--safe-area", "L,T,R,B",
             "pixels a phone's notch and bars cut from the left, top, right and bottom edges "
             "(development: the phone layout around a notch on a desktop)",
             [&o](const std::string& v) { return check_safe_area(v, o.safe); });
    f.toggle("--police-locker", &o.game.police_locker,
             "open the police locker room when the world is ready (no spot offers it yet)");
    f.toggle("--phone", &o.game.phone,
             "the phone layout on a desktop: touch controls, the mouse acts as one finger");
    f.toggle("--shot", &o.game.shot,
             "save the five screenshots (day, wheel, aim, overview, night), then quit");
    f.custom("--views", "px,py,pz,tx,ty,tz;...",
             "render each camera view to shot_view_N.png, then quit (may repeat)",
             [&o](const std::string& v) {
                 o.game.views.push_back(v);
                 return view_list_problem(v);
             });
    f.toggle("--launcher", &o.launcher, "start in the launcher (downloads, server list, join)");
    f.toggle("--launcher-shot", &o.game.launcher_shot,
             "capture the launcher's screens, then quit (no setting is written)");
    f.toggle("--download-test", &o.game.download_test,
             "download the packs in the launcher, print the progress and result, then quit "
             "(exit 1 on failure)");
    f.text("--cdn", &o.cdn, "URL", "the launcher's content server for this run");
    f.custom("--join", "HOST[:PORT]", "join that game server before the game starts (port 7777)",
             [&o](const std::string& v) { return check_server(v, o); });
    f.custom("--name", "First_Last", "the roleplay name for --join, kept for later joins",
             [&o](const std::string& v) -> std::string {
                 o.name = v;
                 return proto::valid_name(v) ? ""
                                             : "'" + v +
                                                   "' is not First_Last (two "
                                                   "capitalised parts of 2 to 16 letters)";
             });
    return f;
}

// Joins the server of --join before the game scene exists, as the launcher's play button does,
// waiting for the welcome or the failure. A join the server refuses or that times out leaves
// the game offline (the reason is printed); false then.
bool join_from_flags(const ClientOptions& o) {
    bool done = false;
    auto ok = Net().joined.connect([&] { done = true; });
    auto failed = Net().join_failed.connect([&](const std::string&) { done = true; });
    Net().join(o.join_host, o.join_port, o.name);
    double last = os::monotonic_seconds();
    while (!done && Net().state != NetSession::State::OFFLINE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double now = os::monotonic_seconds();
        Net().update(now - last);
        last = now;
    }
    Net().joined.disconnect(ok);
    Net().join_failed.disconnect(failed);
    if (Net().is_online()) return true;
    log_line("[net]", "playing offline");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Args::set(argc, argv);
    // Phones read their packaged resources from a copy out of the APK (a no-op elsewhere).
    if (std::string error; !os::unpack_packaged_resources(&error))
        warnf("[game] packaged resources not unpacked: {}", error);
    ClientOptions o;
    Flags flags = client_flags(o);
    if (auto rc = flags.parse(Args::all())) return *rc;
    // "--low" wins over "--high".
    o.game.quality = o.low_memory ? "phone" : o.low ? "low" : o.high ? "high" : "";
    if (flags.given("--hd")) o.game.hd = float(o.hd);
    if (flags.given("--cdn")) o.game.cdn = o.cdn;
    act_as_touchscreen(o.game.phone);
    if (flags.given("--name") && !flags.given("--join"))
        return flags.fail("--name goes with --join");
    // The name given once is kept, as the launcher's name field keeps it, so later joins
    // (scripts/run) need only --join.
    if (flags.given("--name") && !settings::set_player_name(o.name))
        warnf("velmora: cannot keep the name in {}", settings::path());
    bool join = flags.given("--join");
    if (join && !flags.given("--name")) {
        o.name = settings::player_name();
        // Without a name there is nobody to join as: the game starts offline, as the launcher
        // does when its name field is empty.
        if (const std::string problem = launcher::stored_name_problem(o.name); !problem.empty()) {
            logf("[net]", "{}: playing offline", problem);
            join = false;
        }
    }
    os::return_freed_memory_promptly();
    const bool dev_run = o.game.shot || !o.game.views.empty() || o.frames >= 0;

    std::unique_ptr<Window> window;
    std::unique_ptr<RenderDevice> device;
    if (o.headless) {
        device = RenderDevice::create_null();
    } else {
        std::string error;
        window = Window::create(o.window, &error);
        if (window) device = create_gl_device(*window, &error);
        // Play paces its uploads; captures want every resource of the frame they save.
        if (device && !dev_run) device->set_upload_time_budget(UPLOAD_TIME_BUDGET_MS);
        if (!device) {
            warnf("velmora: cannot open a window with {}: {}",
                  o.window.gles ? "OpenGL ES 3.0" : "OpenGL 3.3", error);
            warnf("velmora: run with --headless to start without a display");
            return 1;
        }
    }

    // Phones report what their bars take; a desktop run may pretend to have a notch.
    if (flags.given("--safe-area"))
        os::set_safe_insets(o.safe);
    else if (window && os::is_mobile())
        os::set_safe_insets(window->usable_insets());

    const int width = window ? window->width() : o.window.width;
    const int height = window ? window->height() : o.window.height;
    std::unique_ptr<Viewport> viewport = Viewport::for_window(width, height);

    // A development run asked to join checks the game online: offline it would pass for a
    // success it is not.
    if (join && !join_from_flags(o) && dev_run) {
        log_line("[net]", "the development run stops: the join failed");
        return 1;
    }

    SceneTree tree;
    GameRoot* game = nullptr;
    bool dev_failed = false;
    auto enter_game = [&] {
        game =
            static_cast<GameRoot*>(tree.set_root(std::make_unique<GameRoot>(device.get(), o.game)));
        game->viewport = viewport.get();
        viewport->scene = &game->scene();
        // Until the player and its camera rig exist, a fixed camera looks over the city.
        auto* camera = game->emplace<Camera3D>("StartCamera");
        camera->set_transform(Transform3D::from_yaw(0.0f, glm::vec3(178.5f, 60.0f, 1100.0f)));
        camera->make_current();
        game->start();
        camera->far = game->camera_far();
        // A development run without map data would wait for a world that never comes: it
        // stops here (the root has printed why), where a player gets the missing-data screen.
        if (dev_run && game->map_data_missing()) {
            dev_failed = true;
            request_quit();
        }
    };
    bool want_game = false;
    Launcher* launcher = nullptr;
    if ((o.launcher || o.game.launcher_shot || o.game.download_test) && !automated_run(o.game)) {
        // The launcher joins through the session and hands over to the game scene, which
        // finds the session online.
        LauncherHooks hooks;
        hooks.join = [](const std::string& host, int port, const std::string& name) {
            Net().join(host, uint16_t(port), name);
        };
        hooks.leave = [] { Net().leave(); };
        hooks.start_game = [&] { want_game = true; };
        hooks.capture = [&](const std::string& path) {
            return device->capture_png(*viewport, path);
        };
        auto root = std::make_unique<Node>("LauncherRoot");
        launcher = root->emplace<Launcher>(std::move(hooks), o.game);
        tree.set_root(std::move(root));
        Net().joined.connect([&] {
            if (launcher && !game) launcher->joined();
        });
        Net().join_failed.connect([&](const std::string& reason) {
            if (launcher && !game) launcher->join_failed(reason);
        });
    } else {
        enter_game();
        if (dev_failed) return 1;
    }

    MainLoop loop(tree);
    // Headless, nothing waits for a display: frames are paced at 60 per second unless a
    // benchmark asks for them uncapped.
    const bool paced = o.headless && !o.uncapped;
    double next_frame = os::monotonic_seconds();
    // The session runs on real time: the weapon wheel slows the game clock, not the network.
    double net_clock = os::monotonic_seconds();
    auto poll_net = [&] {
        const double now = os::monotonic_seconds();
        Net().update(now - net_clock);
        net_clock = now;
    };
    // In the background nothing is drawn, but the session keeps being served.
    loop.idle = [&](double) { poll_net(); };
    install_app_life(loop, [&](std::string* error) { return !window || window->resume(error); });
    restream_on_context_loss(*device, [&] { return game ? game->world_streamer() : nullptr; });
    loop.render = [&](double) {
        poll_net();
        if (window) viewport->set_size(window->width(), window->height());
        if (game) game->sync();
        viewport->canvas.clear();
        draw_canvas_layers(tree.root(), glm::vec2(viewport->width(), viewport->height()),
                           viewport->canvas);
        device->begin_frame();
        if (game)
            for (Viewport* mirror : game->camera_targets())
                device->render(*mirror);
        device->render(*viewport);
        device->end_frame();
        if (window) window->swap();
        if (game) game->frame_drawn();
        if (paced) {
            next_frame += 1.0 / 60.0;
            const double wait = next_frame - os::monotonic_seconds();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            else if (wait < -0.25)
                next_frame = os::monotonic_seconds();  // fell behind: no burst to catch up
        }
        if (o.frames >= 0 && long(loop.frames()) + 1 >= o.frames) request_quit();
        if (want_game) {
            // The launcher goes with the old root; the session stays.
            want_game = false;
            launcher = nullptr;
            enter_game();
        }
    };
    if (o.headless) {
        // No SDL video: frames come from a fixed clock.
        loop.event_source = [](std::vector<InputEvent>&) {};
    } else if (o.game.phone) {
        loop.event_source = [finger = MouseAsFinger()](std::vector<InputEvent>& out) mutable {
            if (Input::get().poll(out)) request_quit();
            finger.translate(out);
        };
    }
    int rc = loop.run();
    Net().leave();  // the server sees a clean disconnect
    if (rc == 0 && (dev_failed || (game && game->development_run_failed()))) rc = 1;
    if (rc == 0 && launcher) rc = launcher->exit_code();  // the download test's result
    log_line("[game]", "bye");
    return rc;
}
