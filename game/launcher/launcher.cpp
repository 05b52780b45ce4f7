/*
 * Runs the screens before the game: file check and download, home, server choice, then the switch
 * into the game. file_check() requests the manifest, on_manifest() starts a Downloader if packs
 * differ, and update_download() follows it to Home or an error. play() passes a checked name and
 * server to the join hook, whose outcome returns through joined() or join_failed(). process()
 * drives everything once per frame, and the game starts through a countdown in
 * pending_game_frames_. Automated runs skip the widgets, so widget pointers can be null.
 */
#include "game/launcher/launcher.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/os/device.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/widgets.h"
#include "game/core/asset_path.h"
#include "game/core/settings.h"
#include "game/launcher/launcher_config.h"
#include "game/launcher/launcher_widgets.h"
#include "game/net/protocol.h"

namespace vel {

using launcher::now_ms;
using launcher::trim;

// One of three signs is enough: the options, a "bench" file, or a "debug_spawn" file with more
// than blanks in it.
bool automated_run(const GameOptions& options) {
    if (options.automated()) return true;
    if (os::file_exists(os::user_path("bench"))) return true;
    auto spawn = os::read_file(os::user_path("debug_spawn"), 1 << 20);
    return spawn && !trim(*spawn).empty();
}

Launcher::Launcher(LauncherHooks hooks, GameOptions options)
    : CanvasLayer(1, "Launcher"), options_(std::move(options)), hooks_(std::move(hooks)) {
    manifest_req_.completed.connect([this](const HttpResponse& r) { on_manifest(r); });
    config_req_.completed.connect([this](const HttpResponse& r) { on_remote_config(r); });
}

Launcher::~Launcher() {
    // A downloader still held here has a started worker, since the paths that refuse or finish a
    // run reset it. It must be stopped, and the screen lock it took released.
    if (downloader_) {
        downloader_->cancel = true;
        downloader_->wait();
        keep_screen_on(false);
    }
}

void Launcher::_ready() {
    if (automated_run(options_)) {
        // No widgets are built on this path. process() counts 1 down to 0 and calls start_game on
        // its second call.
        pending_game_frames_ = 1;
        return;
    }
    const std::string ui = os::res_path("ui/");
    title_font_ = Font::load_first({ui + "title_font.otf"});
    if (!title_font_) title_font_ = Font::default_font();
    body_font_ = Font::load_first({ui + "body_font.ttf"});
    if (!body_font_) body_font_ = Font::default_font();
    spaced_font_ = title_font_;
    merge_config();
    selected_ = int(settings::launcher_server());
    build_download();
    build_home();
    build_servers();
    build_overlays();
    show_screen(LauncherScreen::Download);
    download_test_ = options_.download_test;
    // Shot mode shows fixed numbers for the first server and skips the file check, so no request
    // is sent from here.
    if (options_.launcher_shot) {
        shot_mode_ = true;
        ServerStatus& s = servers_.statuses()[0];
        s = {214, 500, 38, true};
        refresh_home();
        rebuild_cards();
    } else {
        file_check();
    }
}

void Launcher::merge_config() {
    // Loaded first and overridden after, so the option wins on each merge, including the one after
    // a remote configuration arrives.
    config_ = launcher::load_config();
    // Development runs point the launcher at a local content server without touching files.
    if (options_.cdn) config_["cdn"] = *options_.cdn;
    servers_.set_servers(json_at(config_, "servers"));
}

const char* screen_name(LauncherScreen screen) {
    switch (screen) {
        case LauncherScreen::Download:
            return "download";
        case LauncherScreen::Home:
            return "home";
        case LauncherScreen::Servers:
            return "servers";
    }
    return "?";
}

void Launcher::show_screen(LauncherScreen screen) {
    screen_ = screen;
    download_->set_visible(screen == LauncherScreen::Download);
    home_->set_visible(screen == LauncherScreen::Home);
    servers_screen_->set_visible(screen == LauncherScreen::Servers);
    // process() starts a server cycle once this timer passes CYCLE_SECONDS; moving it ahead
    // shortens the wait after leaving the download screen or changing screens.
    if (screen != LauncherScreen::Download) servers_.timer = 99;
    if (screen == LauncherScreen::Home) refresh_home();
}

namespace {

void saved(bool ok) {
    if (!ok) warnf("[launcher] cannot save the settings in {}", settings::path());
}

}  // namespace

// Shot mode must not alter the player's saved settings, so this and the two methods below write
// nothing then.
void Launcher::remember_name(const std::string& name) {
    if (!shot_mode_) saved(settings::set_player_name(name));
}

void Launcher::remember_server(int index) {
    if (!shot_mode_) saved(settings::set_launcher_server(index));
}

void Launcher::remember_performance(bool on) {
    if (!shot_mode_) saved(settings::set_performance(on));
}

void Launcher::set_status(const std::string& status, const std::string& percent,
                          const std::string& detail, float fill) {
    status_->set_text(status);
    percent_->set_text(percent);
    detail_->set_text(detail);
    // The fill is the bar's right anchor, a fraction of the width, hence the clamp to 0 to 1.
    bar_fill_->set_anchor(SIDE_RIGHT, std::clamp(fill, 0.0f, 1.0f));
}

// Decides by platform, assets and configured address. Without an address, existing assets lead to
// Home and missing ones to an error; a download test counts the missing address as an error in
// both cases. With an address, the remote configuration and the manifest are requested side by
// side.
void Launcher::file_check() {
    retry_->hide();
    set_status("VERIFICANDO ARQUIVOS", "", "", 0);
    const bool packaged = AssetPath::root() == AssetPath::packaged_root();
    // A desktop run on its packaged assets needs no content server.
    if (!os::is_mobile() && packaged && !options_.download_test &&
        !launcher::cdn_configured(config_)) {
        pending_game_frames_ = -1;
        show_screen(LauncherScreen::Home);
        return;
    }
    if (!launcher::cdn_configured(config_)) {
        if (AssetPath::available() && !download_test_)
            show_screen(LauncherScreen::Home);
        else
            download_error("O endereco de download dos arquivos ainda nao foi configurado.");
        return;
    }
    request_remote_config();
    // The check can run again while an older request is pending; its answer must not arrive as
    // well.
    manifest_req_.cancel();
    std::string cdn = json_str(config_, "cdn");
    while (!cdn.empty() && cdn.back() == '/')
        cdn.pop_back();
    HttpRequestOptions o;
    o.headers = {"Cache-Control: no-cache"};
    o.timeout_seconds = 15;
    // A request that cannot even start goes through the same handler as a failed one.
    if (!manifest_req_.request(cdn + "/manifest.json", o)) on_manifest(HttpResponse{});
}

void Launcher::request_remote_config() {
    config_req_.cancel();
    std::string cdn = json_str(config_, "cdn");
    while (!cdn.empty() && cdn.back() == '/')
        cdn.pop_back();
    HttpRequestOptions o;
    o.headers = {"Cache-Control: no-cache"};
    o.timeout_seconds = 10;
    // The result is not checked: this configuration is optional, and the launcher carries on with
    // the one it has.
    config_req_.request(cdn + "/launcher.json", o);
}

void Launcher::on_remote_config(const HttpResponse& r) {
    // Anything but a 200 with a JSON object is ignored, so a broken answer cannot replace the
    // cached copy.
    if (!r.ok || r.status != 200 || !parse_json_object(r.body)) return;
    // Without the cached copy the next start shows the packaged configuration until the
    // content server answers again.
    if (!os::write_file_atomic(os::user_path("launcher_cache.json"), r.body))
        warnf("[launcher] cannot save {}", os::user_path("launcher_cache.json"));
    merge_config();
    // The new list may be shorter: with three servers, a selection of 4 becomes 2.
    selected_ = std::clamp(selected_, 0, int(servers_.servers().size()) - 1);
    refresh_home();
    rebuild_cards();
}

// Ends in Home, an error or a running worker. A failed request is no error for the player when
// assets are already there, but a download test still counts it as failed.
void Launcher::on_manifest(const HttpResponse& r) {
    if (!r.ok || r.status != 200) {
        if (AssetPath::available()) {
            show_screen(LauncherScreen::Home);
            toast("Sem conexao com o servidor de arquivos: usando os arquivos ja baixados.");
            finish_download_test(false, "Sem conexao com o servidor de arquivos.");
        } else {
            download_error(
                "Nao foi possivel conectar ao servidor de arquivos.\nVerifique sua internet.");
        }
        return;
    }
    auto manifest = parse_json_object(r.body);
    downloader_ = std::make_unique<Downloader>();
    downloader_->cdn = json_str(config_, "cdn");
    // Text that does not parse is treated like a manifest that plan() refuses.
    const int n = manifest ? downloader_->plan(*manifest) : -1;
    if (n < 0) {
        downloader_.reset();
        download_error("Lista de arquivos invalida no servidor.");
        return;
    }
    if (n == 0) {
        downloader_.reset();
        show_screen(LauncherScreen::Home);
        finish_download_test(true, "os arquivos ja estao instalados");
        return;
    }
    // When the free space cannot be read it becomes 0, and the check below is skipped instead of
    // blocking the download.
    const int64_t free = int64_t(os::free_disk_space(os::user_data_dir()).value_or(0));
    if (free > 0 && free < downloader_->space_needed()) {
        // The message has to be built before the reset, because it still asks the downloader for
        // its numbers.
        download_error(fmt::format("Espaco insuficiente: o jogo precisa de {} livres (tem {}).",
                                   launcher::format_size(downloader_->space_needed()),
                                   launcher::format_size(free)));
        downloader_.reset();
        return;
    }
    // Held for the whole download; the ends of the run in update_download(), the failure below and
    // the destructor release it.
    keep_screen_on(true);
    if (!downloader_->start()) {
        downloader_.reset();
        keep_screen_on(false);
        download_error("sem espaco no aparelho");
    }
}

void Launcher::update_download() {
    if (!downloader_) return;
    // A copy taken once, so phase, progress and text belong together, and s.error stays valid
    // after the downloader is destroyed.
    const Downloader::State s = downloader_->published();
    static const std::map<std::string, const char*> STATUS = {{"download", "BAIXANDO ARQUIVOS"},
                                                              {"verify", "VERIFICANDO ARQUIVOS"},
                                                              {"extract", "INSTALANDO ARQUIVOS"}};
    if (auto it = STATUS.find(s.phase); it != STATUS.end()) {
        report_download_progress(s.phase, s.progress);
        set_status(it->second, fmt::format("{}%", int(s.progress * 100.0)),
                   launcher::download_detail(s.phase, s.downloaded, downloader_->total_bytes,
                                             s.speed, s.error),
                   float(s.progress));
    } else if (s.phase == "done") {
        // The worker has published its last state and is about to return, so this join is short.
        downloader_->wait();
        downloader_.reset();
        keep_screen_on(false);
        AssetPath::reset();
        set_status(status_->text(), "100%", detail_->text(), 1);
        show_screen(LauncherScreen::Home);
        finish_download_test(true, "arquivos instalados");
    } else if (s.phase == "error") {
        downloader_->wait();
        downloader_.reset();
        keep_screen_on(false);
        download_error(s.error);
    }
}

// Shows the message with the retry button; in a download test it also ends the run with a failure.
void Launcher::download_error(const std::string& message) {
    set_status("ERRO", "", message, 0);
    retry_->show();
    finish_download_test(false, message);
}

void Launcher::report_download_progress(const std::string& phase, double progress) {
    if (!download_test_) return;
    // One line per phase and per tenth of the way.
    const int tenth = std::clamp(int(progress * 10.0), 0, 10);
    // At 0.37 the tenth is 3; nothing more is logged in this phase until progress reaches 0.4.
    if (phase == reported_phase_ && tenth == reported_tenth_) return;
    reported_phase_ = phase;
    reported_tenth_ = tenth;
    logf("[launcher]", "download test: {} {}%", phase, int(progress * 100.0));
}

// Does nothing outside a download test, and only the first result counts. Both outcomes quit the
// program; a failure sets exit code 1.
void Launcher::finish_download_test(bool ok, const std::string& text) {
    if (!download_test_ || download_test_done_) return;
    download_test_done_ = true;
    std::string line = text;
    // Messages can contain line breaks, while the result has to stay on one log line.
    std::replace(line.begin(), line.end(), '\n', ' ');
    if (ok) {
        logf("[launcher]", "download test: ok, {}", line);
    } else {
        warnf("[launcher] download test failed: {}", line);
        exit_code_ = 1;
    }
    request_quit();
}

void Launcher::move_news(int step) {
    const Json& news = json_at(config_, "news");
    // A missing or empty list counts as one item, so step_index() never gets a length of zero.
    const int n = news.is_array() && !news.empty() ? int(news.size()) : 1;
    news_index_ = launcher::step_index(news_index_, step, n);
    // A move by hand also restarts the wait, giving the new item its full time.
    news_timer_ = 0;
    refresh_home();
}

// The index is not checked here and play() uses it to address the list, so callers must pass a
// valid one.
void Launcher::select_server(int index) {
    selected_ = index;
    remember_server(index);
    refresh_home();
    show_screen(LauncherScreen::Home);
}

// This and the next three getters can be called when no widgets were built, and then return an
// empty text or zero.
std::string Launcher::download_status() const {
    return status_ ? status_->text() : std::string();
}

std::string Launcher::download_detail_text() const {
    return detail_ ? detail_->text() : std::string();
}

std::string Launcher::toast_text() const {
    return toast_ && toast_->is_visible() ? toast_->text() : std::string();
}

float Launcher::toast_opacity() const {
    return toast_ && toast_->is_visible() ? toast_->modulate.a : 0.0f;
}

// A new text replaces the current one and restarts the time. process() fades the toast during its
// last 0.6 seconds: with 0.3 left the opacity is 0.5.
void Launcher::toast(const std::string& text) {
    toast_->set_text(text);
    toast_->show();
    toast_timer_ = 3.5;
}

void Launcher::show_overlay(const std::string& text, bool offline_button) {
    overlay_text_->set_text(text);
    overlay_offline_->set_visible(offline_button);
    // VOLTAR alone stands in the middle; beside the offline button it moves left.
    overlay_back_->set_offsets(offline_button ? -250 : -120, 30, offline_button ? -10 : 120, 84);
    overlay_->show();
}

void Launcher::play() {
    const std::string name = trim(name_edit_->text());
    if (!proto::valid_name(name)) {
        toast("Digite seu nome no formato Nome_Sobrenome (ex: Carlos_Silva).");
        name_edit_->grab_focus();
        return;
    }
    // Saved before the server is looked at, so a correct name is kept even if joining fails.
    remember_name(name);
    show_overlay("", false);
    if (servers_.servers().empty()) return;
    const ServerEntry& s = servers_.servers()[size_t(selected_)];
    if (!s.configured()) {
        join_failed("O endereco do servidor ainda nao foi configurado.");
        return;
    }
    // Set before the hook runs: if the hook reports a failure at once, join_failed() has the last
    // word on the state.
    join_state_ = JoinState::Connecting;
    connecting_text_ = "CONECTANDO A " + s.name;
    dots_timer_ = 0;
    overlay_text_->set_text(connecting_text_);
    if (hooks_.join)
        hooks_.join(s.host, s.port, name);
    else
        join_failed("Nao foi possivel conectar ao servidor.");
}

void Launcher::joined() {
    join_state_ = JoinState::Loading;
    show_overlay("CARREGANDO A CIDADE...", false);
    // One frame of delay lets the overlay appear before the game starts loading.
    pending_game_frames_ = 1;
}

void Launcher::join_failed(const std::string& reason) {
    join_state_ = JoinState::Failed;
    // Playing offline is offered only when there are assets to play with.
    show_overlay(reason, AssetPath::available());
}

void Launcher::play_offline() {
    // The leave hook runs before the local game is scheduled, so a join that failed or is still
    // open is given up first.
    if (hooks_.leave) hooks_.leave();
    join_state_ = JoinState::Loading;
    show_overlay("CARREGANDO A CIDADE...", false);
    pending_game_frames_ = 1;
}

// Closes one level at a time: the settings first, then the server list. On the other screens it
// does nothing.
void Launcher::back_action() {
    if (settings_->is_visible())
        settings_->hide();
    else if (screen_ == LauncherScreen::Servers)
        show_screen(LauncherScreen::Home);
}

bool Launcher::layer_input(const InputEvent& ev) {
    if (ev.is_press(SDL_SCANCODE_AC_BACK)) {
        back_action();
        // The key is consumed even when nothing was closed, so it goes no further.
        return true;
    }
    return CanvasLayer::layer_input(ev);
}

void Launcher::_fit_safe_area() {
    // Each screen's controls keep clear of a notch and rounded corners, while its first child,
    // the backdrop, still fills the whole glass.
    const os::SafeInsets safe = os::safe_insets();
    const float k = content_scale();
    // Insets are in screen pixels and offsets in layout units: a 90 px notch at scale 1.5 becomes
    // 60.
    const float l = safe.left / k, t = safe.top / k, r = safe.right / k, b = safe.bottom / k;
    for (Control* screen : {download_, home_, servers_screen_}) {
        if (!screen) continue;
        screen->set_offsets(l, t, -r, -b);
        if (screen->child_count() == 0) continue;
        if (auto* backdrop = dynamic_cast<Control*>(screen->children().front().get()))
            backdrop->set_offsets(-l, -t, r, b);
    }
}

void Launcher::process(double dt) {
    CanvasLayer::process(dt);
    // Must come before _fit_safe_area(), which divides by this scale. A viewport without height is
    // skipped, as it would set a scale of zero.
    if (viewport_size().y > 0) set_content_scale(viewport_size().y / launcher::LAYOUT_HEIGHT);
    _fit_safe_area();
    if (pending_game_frames_ >= 0) {
        // Let the "loading" text be drawn once before the switch.
        if (pending_game_frames_-- == 0 && hooks_.start_game) hooks_.start_game();
        return;
    }
    // Nothing was built in an automated run, so the rest has no widgets to work on.
    if (!download_) return;
    manifest_req_.poll();
    // Polled on all screens, because the configuration may arrive after Home is already showing.
    config_req_.poll();
    if (shot_mode_) {
        run_shots(dt);
    } else if (screen_ == LauncherScreen::Download) {
        update_download();
    } else {
        servers_.timer += dt;
        if (servers_.timer > ServerList::CYCLE_SECONDS) {
            servers_.timer = 0;
            servers_.start_cycle(now_ms());
        }
        // Home and the cards are rebuilt only when the poll reports a change.
        if (servers_.poll(now_ms())) {
            refresh_home();
            rebuild_cards();
        }
        if (screen_ == LauncherScreen::Home) {
            news_timer_ += dt;
            if (news_timer_ > 7) move_news(1);
        }
    }
    if (toast_timer_ > 0) {
        toast_timer_ -= dt;
        toast_->modulate.a = std::clamp(float(toast_timer_ / 0.6), 0.0f, 1.0f);
        if (toast_timer_ <= 0) toast_->hide();
    }
    dots_timer_ += dt;
    if (overlay_->is_visible() && join_state_ == JoinState::Connecting)
        overlay_text_->set_text(connecting_text_ +
                                std::string(size_t(int(dots_timer_ * 3) % 4), '.'));
}

}  // namespace vel
