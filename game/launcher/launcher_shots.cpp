// The launcher's capture mode (--launcher-shot): each screen and overlay in a fixed order,
// captured to launcher_<name>.png in the per-user data directory, then the program quits. It
// types and presses like a player would but writes no setting (see remember_name).
#include <functional>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/os/paths.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/widgets.h"
#include "game/launcher/launcher.h"

namespace vel {

// Screenshot mode: the download, home and server screens in their fixed order, then the
// other overlays (news, settings, name prompt, connecting), each after the screen settles.
void Launcher::run_shots(double) {
    struct Shot {
        const char* name;
        std::function<void(Launcher&)> setup;
    };
    static const Shot SHOTS[] = {
        {"download",
         [](Launcher& l) {
             l.show_screen(LauncherScreen::Download);
             l.set_status("BAIXANDO ARQUIVOS", "45%",
                          "2.10 GB de 4.66 GB  \u2022  6.2 MB/s  \u2022  7 min restantes", 0);
         }},
        {"home", [](Launcher& l) { l.show_screen(LauncherScreen::Home); }},
        {"servers", [](Launcher& l) { l.show_screen(LauncherScreen::Servers); }},
        {"news",
         [](Launcher& l) {
             l.show_screen(LauncherScreen::Home);
             l.move_news(1);
         }},
        {"settings", [](Launcher& l) { l.settings_->show(); }},
        {"name",
         [](Launcher& l) {
             l.settings_->hide();
             l.name_edit_->set_text("carlos silva");
             l.play();
         }},
        {"connecting",
         [](Launcher& l) {
             l.toast_->hide();
             l.toast_timer_ = 0;
             l.join_state_ = JoinState::Connecting;
             l.connecting_text_ = "CONECTANDO A " + l.servers_.servers()[0].name;
             l.show_overlay(l.connecting_text_, false);
         }},
    };
    constexpr int COUNT = int(sizeof(SHOTS) / sizeof(SHOTS[0]));
    if (shot_step_ >= COUNT) {
        request_quit();
        return;
    }
    const Shot& s = SHOTS[shot_step_];
    if (shot_frames_ == 0) s.setup(*this);
    ++shot_frames_;
    if (shot_step_ == 0 && shot_frames_ == 12) bar_fill_->set_anchor(SIDE_RIGHT, 0.45f);
    if (shot_frames_ >= (shot_step_ == 0 ? 15 : 13)) {
        const std::string path = os::user_path(fmt::format("launcher_{}.png", s.name));
        if (hooks_.capture && hooks_.capture(path)) logf("[shot]", "{}", path);
        ++shot_step_;
        shot_frames_ = 0;
    }
}

}  // namespace vel
