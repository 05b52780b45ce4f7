#pragma once
// The launcher: the program's first screen. It merges its configuration, refreshes it and the
// asset manifest from the content server, installs missing packs through the Downloader, and
// shows the home screen (news, social links, the player's name, the selected server), the
// server list with live counts, the settings panel, the connecting overlay and toasts. It ends
// by asking its host to switch to the game scene, online or offline.
//
// The host supplies the hooks: how to join a server and leave it (the network session), how
// to switch to the game scene, and how to capture the window (screenshot mode). The session
// answers a join by calling joined() or join_failed(reason). Main thread.
//
// Its modes, from the command line: "--launcher-shot" captures every screen and quits, and
// never writes the player's settings (the name typed for the pictures stays out of
// settings.cfg); "--download-test" installs the packs, prints its progress and result and
// quits with exit_code() 0 on success, 1 otherwise.
//
// The code is split by job: launcher.cpp the flow (checking files, downloading, joining),
// launcher_screens.cpp the screens' widgets, launcher_shots.cpp the capture mode.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/json.h"
#include "engine/net/http_request.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/game_options.h"
#include "game/launcher/downloader.h"
#include "game/launcher/server_list.h"

namespace vel {

class Label;
class LineEdit;
class Button;
class ColorRect;

enum class LauncherScreen { Download, Home, Servers };
// "download", "home", "servers" (logs and captures).
const char* screen_name(LauncherScreen screen);

// Where a join stands: nothing asked, waiting for the server's answer, loading the city after
// the welcome (or offline), or refused with the reason on the overlay.
enum class JoinState { Idle, Connecting, Loading, Failed };

struct LauncherHooks {
    std::function<void(const std::string& host, int port, const std::string& name)> join;
    std::function<void()> leave;
    std::function<void()> start_game;                      // after the current frame
    std::function<bool(const std::string& path)> capture;  // the window's image as PNG
};

class Launcher : public CanvasLayer {
  public:
    explicit Launcher(LauncherHooks hooks, GameOptions options = {});
    ~Launcher() override;

    void _ready() override;
    void process(double dt) override;
    bool layer_input(const InputEvent& ev) override;

    // The session's answers to a join.
    void joined();
    void join_failed(const std::string& reason);

    void show_screen(LauncherScreen screen);
    LauncherScreen screen() const { return screen_; }
    JoinState join_state() const { return join_state_; }
    // The process's exit status once a run that quits by itself has finished (0 until then).
    int exit_code() const { return exit_code_; }
    void toast(const std::string& text);
    void play();
    void play_offline();
    void back_action();

    // Parts exposed for tests and captures.
    ServerList& server_list() { return servers_; }
    const Json& config() const { return config_; }
    LineEdit* name_field() const { return name_edit_; }
    // The download screen's status and detail lines, and the toast's text while shown.
    std::string download_status() const;
    std::string download_detail_text() const;
    std::string toast_text() const;
    // The news item on the home card, and the toast's opacity (fading out at the end).
    int news_index() const { return news_index_; }
    float toast_opacity() const;

  private:
    GameOptions options_;
    void merge_config();
    void _fit_safe_area();
    // A full-screen page over a backdrop picture, and the title with its subtitle on it.
    Control* add_backdrop_screen(const char* name, const std::string& picture, Color fallback,
                                 Color tint);
    Label* add_title(Control* screen, float anchor_y);
    void build_download();
    void build_home();
    void build_servers();
    void build_overlays();
    void file_check();
    void request_remote_config();
    void on_manifest(const HttpResponse& r);
    void on_remote_config(const HttpResponse& r);
    void update_download();
    void download_error(const std::string& message);
    void refresh_home();
    void rebuild_cards();
    void move_news(int step);
    void select_server(int index);
    void show_overlay(const std::string& text, bool offline_button);
    void set_status(const std::string& status, const std::string& percent,
                    const std::string& detail, float fill);
    void run_shots(double dt);
    // Settings writes, none of them in capture mode.
    void remember_name(const std::string& name);
    void remember_server(int index);
    void remember_performance(bool on);
    // The download test's end: the result line, the exit status, the quit.
    void finish_download_test(bool ok, const std::string& text);
    void report_download_progress(const std::string& phase, double progress);

    LauncherHooks hooks_;
    Json config_;
    ServerList servers_;
    LauncherScreen screen_ = LauncherScreen::Download;
    JoinState join_state_ = JoinState::Idle;
    std::string connecting_text_;  // "CONECTANDO A <server>", dots added while connecting
    bool download_test_ = false;
    bool download_test_done_ = false;
    int exit_code_ = 0;
    std::string reported_phase_;
    int reported_tenth_ = -1;
    int selected_ = 0;
    int news_index_ = 0;
    double news_timer_ = 0, toast_timer_ = 0, dots_timer_ = 0;
    int pending_game_frames_ = -1;
    std::unique_ptr<Downloader> downloader_;
    HttpRequest manifest_req_, config_req_;
    bool shot_mode_ = false;
    int shot_step_ = 0, shot_frames_ = 0;

    FontRef title_font_, body_font_, spaced_font_;
    Control *download_ = nullptr, *home_ = nullptr, *servers_screen_ = nullptr;
    Label *status_ = nullptr, *percent_ = nullptr, *detail_ = nullptr;
    ColorRect* bar_fill_ = nullptr;
    Control* bar_track_ = nullptr;
    Button* retry_ = nullptr;
    LineEdit* name_edit_ = nullptr;
    Label *server_name_ = nullptr, *server_count_ = nullptr;
    Label *news_title_ = nullptr, *news_text_ = nullptr, *news_dots_ = nullptr;
    class TextureRect* news_image_ = nullptr;
    Label* total_ = nullptr;
    Control* cards_ = nullptr;
    Control* settings_ = nullptr;
    Button* graphics_button_ = nullptr;
    Control* overlay_ = nullptr;
    Label* overlay_text_ = nullptr;
    Button* overlay_offline_ = nullptr;
    Button* overlay_back_ = nullptr;
    Label* toast_ = nullptr;
};

// The program starts in the game scene at once for automated runs: test or shot options, a
// "bench" file, or a "debug_spawn" file holding more than blanks.
bool automated_run(const GameOptions& options);

}  // namespace vel
