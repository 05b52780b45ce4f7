// The launcher's screens: the download screen, home, the server list, and the overlays above
// them (settings, connecting, toast). Building and filling them; what they do is in
// launcher.cpp.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/json.h"
#include "engine/os/device.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/widgets.h"
#include "game/core/settings.h"
#include "game/launcher/icons.h"
#include "game/launcher/launcher.h"
#include "game/launcher/launcher_config.h"
#include "game/launcher/launcher_widgets.h"

namespace vel {

using namespace launcher;

namespace {

// A full-screen picture under a tint and a darkening towards the bottom.
class Backdrop : public Control {
  public:
    // The texture may be null, in which case draw fills the screen with the fallback colour.
    // Ignoring the mouse keeps this full-screen layer from taking clicks.
    Backdrop(TextureRef tex, Color fallback, Color tint)
        : tex_(std::move(tex)), fallback_(fallback), tint_(tint) {
        mouse_filter = MouseFilter::Ignore;
    }
    void draw(Canvas& c) override {
        const Rect2 r{{0, 0}, size()};
        if (tex_) {
            // Cover the rectangle keeping the picture's aspect.
            const float ta = float(tex_->image().width) / float(std::max(1, tex_->image().height));
            const float ra = r.size.x / std::max(1.0f, r.size.y);
            Rect2 uv{0, 0, 1, 1};
            // The picture is cropped equally at both ends of whichever side is too long. A
            // 1920x1080 picture (1.78) in a 1024x768 window (1.33) shows a uv width of 0.75
            // starting at 0.125; a picture narrower than the window loses its top and bottom
            // instead.
            if (ta > ra) {
                uv.size.x = ra / ta;
                uv.position.x = (1 - uv.size.x) / 2;
            } else {
                uv.size.y = ta / ra;
                uv.position.y = (1 - uv.size.y) / 2;
            }
            c.draw_texture_rect(tex_, r, COLOR_WHITE, uv);
        } else {
            c.draw_rect(r, fallback_);
        }
        c.draw_rect(r, tint_);
        // The first two corners are clear and the last two 85% black. The gradient begins 45% of
        // the way down, so the upper part keeps only the tint while the widgets along the bottom
        // get a dark ground.
        const Color g[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0.85f}, {0, 0, 0, 0.85f}};
        c.draw_rect_colors({{0, r.size.y * 0.45f}, {r.size.x, r.size.y * 0.55f}}, g);
    }

  private:
    TextureRef tex_;
    Color fallback_, tint_;
};

// Soft white dots drifting upward (decoration of the home screen).
class DriftDots : public Control {
  public:
    DriftDots() { mouse_filter = MouseFilter::Ignore; }
    void process(double dt) override { t_ += dt; }
    void draw(Canvas& c) override {
        // Nothing is stored per dot: its place, size and opacity follow from its index and the
        // shared clock, so the index must keep giving the same seed from frame to frame or the
        // dots would jump about.
        for (int i = 0; i < 70; ++i) {
            const double seed = i * 12.9898;
            // fmod keeps the sign of the sine, so this lies between -1 and 1; the abs two lines
            // down folds it into a fraction of the width.
            const double fx = std::fmod(std::sin(seed) * 43758.5453, 1.0);
            // A dot climbs the screen in nine seconds, from an offset of its own. Phase 0 is the
            // bottom edge, 0.5 is halfway up at the peak opacity of 0.35, and near 1 it is at the
            // top and almost transparent, which hides the jump back to the bottom.
            const double phase = std::fmod(std::abs(std::sin(seed * 1.7)) * 9.0 + t_, 9.0) / 9.0;
            const float x = float(std::abs(fx)) * size().x;
            const float y = size().y * float(1.0 - phase);
            const float a = float(std::sin(phase * 3.14159) * 0.35);
            c.draw_circle({x, y}, 1.5f + float(i % 3), {1, 1, 1, a});
        }
    }

  private:
    double t_ = 0;
};

// The faint repeated title behind the server screen.
class TitleWall : public Control {
  public:
    TitleWall(std::string word, FontRef font) : word_(std::move(word)), font_(std::move(font)) {
        mouse_filter = MouseFilter::Ignore;
    }
    void draw(Canvas& c) override {
        std::string line;
        for (int i = 0; i < 6; ++i)
            line += word_ + "  ";
        // The fill has alpha 0 and the outline 0.035, so the words show only as faint outlines
        // behind the cards.
        TextStyle s{font_, 96, {1, 1, 1, 0.0f}, 2, {1, 1, 1, 0.035f}};
        // Odd rows start 60 px further left, which keeps the repeated words from lining up in
        // columns.
        for (int row = 0; row < 7; ++row)
            c.draw_text({-60.0f * float(row % 2), 110.0f + 100.0f * float(row)}, line, s);
    }

  private:
    std::string word_;
    FontRef font_;
};

class IconRect : public TextureRect {
  public:
    // The icon is fetched at 48 and then scaled to the rectangle it is placed in, keeping its
    // aspect. It ignores the mouse, so an icon laid on a button leaves the press to the button.
    IconRect(const std::string& icon, Color tint) : TextureRect(Icons::tex(icon, 48)) {
        color = tint;
        expand = true;
        stretch_mode = StretchMode::KeepAspectCentered;
        mouse_filter = MouseFilter::Ignore;
    }
};

}  // namespace

Control* Launcher::add_backdrop_screen(const char* name, const std::string& picture, Color fallback,
                                       Color tint) {
    Control* screen = add(std::make_unique<Control>(name));
    screen->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    // The backdrop is the screen's first child, so the widgets a caller adds afterwards are drawn
    // over it. The caller gets a plain pointer; the launcher's own tree owns the screen.
    screen->add(std::make_unique<Backdrop>(load_picture(picture), fallback, tint))
        ->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    return screen;
}

Label* Launcher::add_title(Control* screen, float anchor_y) {
    // Title and subtitle are read from config_ at this moment, so the configuration has to be
    // merged before the screens are built. The second value in each lookup is the fallback text.
    Label* title = make_label(screen, json_str(config_, "title", "VELMORA"), title_font_, 112);
    title->h_align = HAlign::Center;
    // Top and bottom anchors coincide, so anchor_y is the line between the two texts: the title
    // takes the 120 px above it, the subtitle the 40 px below. At 0.46 on a screen 1000 px high
    // they span 340 to 460 and 460 to 500.
    title->set_anchors(0, anchor_y, 1, anchor_y);
    title->set_offsets(0, -120, 0, 0);
    Label* sub =
        make_label(screen, json_str(config_, "subtitle", "MOBILE RP"), spaced_font_, 30, ACCENT);
    sub->h_align = HAlign::Center;
    sub->set_anchors(0, anchor_y, 1, anchor_y);
    sub->set_offsets(0, 0, 0, 40);
    return title;
}

void Launcher::build_download() {
    download_ = add_backdrop_screen("download", "ui/bg_download.jpg", {0.03f, 0.05f, 0.1f, 1},
                                    {0.05f, 0.15f, 0.45f, 0.35f});
    add_title(download_, 0.46f);

    status_ = make_label(download_, "", title_font_, 26);
    // The status, percentage, bar and detail line hang from the middle of the bottom edge, inside
    // a column 940 px wide (-470 to 470), so they stay centred when the window's width changes.
    status_->set_anchors(0.5f, 1, 0.5f, 1);
    status_->set_offsets(-470, -190, 200, -150);
    percent_ = make_label(download_, "", title_font_, 56, ACCENT);
    percent_->h_align = HAlign::Right;
    percent_->set_anchors(0.5f, 1, 0.5f, 1);
    percent_->set_offsets(170, -212, 470, -146);
    bar_track_ = download_->add(std::make_unique<ColorRect>(Color{1, 1, 1, 0.15f}));
    bar_track_->set_anchors(0.5f, 1, 0.5f, 1);
    bar_track_->set_offsets(-470, -138, 470, -128);
    bar_fill_ = bar_track_->add(std::make_unique<ColorRect>(ACCENT));
    // Both side anchors start at 0, so the bar begins with no width, while its height follows the
    // track. Being a child of the track, it would cover half of it with a right anchor of 0.5.
    bar_fill_->set_anchors(0, 0, 0, 1);
    detail_ = make_label(download_, "", body_font_, 17, FAINT);
    detail_->set_anchors(0.5f, 1, 0.5f, 1);
    detail_->set_offsets(-470, -116, 470, -60);
    detail_->autowrap = true;
    retry_ = make_button(download_, "TENTAR NOVAMENTE", title_font_, 22, ACCENT.darkened(0.35f));
    retry_->set_anchors(0.5f, 1, 0.5f, 1);
    retry_->set_offsets(-130, -62, 130, -16);
    retry_->pressed.connect([this] { file_check(); });
    retry_->hide();
}

void Launcher::build_home() {
    home_ = add_backdrop_screen("home", "ui/bg_home.jpg", {0.03f, 0.08f, 0.08f, 1},
                                {0.0f, 0.35f, 0.35f, 0.28f});
    home_->add(std::make_unique<DriftDots>())
        ->set_anchors_and_offsets_preset(LayoutPreset::FullRect);

    // The title is returned so that this screen can give it an outline; the download screen leaves
    // its own plain.
    Label* title = add_title(home_, 0.42f);
    title->outline_size = 5;
    title->outline_color = ACCENT.with_alpha(0.45f);

    Label* version = make_label(home_, launcher::version_line(), body_font_, 15, FAINT);
    version->set_offsets(24, 18, 400, 44);

    // Name field with the user icon, the profile and gear buttons (top right).
    auto* user =
        place(home_, std::make_unique<IconRect>("user", ACCENT), 1, 0, 1, 0, -470, 22, -440, 52);
    (void)user;
    auto edit = std::make_unique<LineEdit>("name");
    edit->placeholder = "Nome_Sobrenome";
    edit->set_max_length(32);
    edit->font = body_font_;
    edit->font_size = 18;
    edit->style_normal = flat(PANEL, 8, {1, 1, 1, 0.2f}, 1);
    edit->style_focus = flat(PANEL, 8, ACCENT, 2);
    // The stored name goes in before text_changed is connected below, so filling the field is not
    // taken for an edit and does not write the settings again.
    edit->set_text(settings::player_name());
    name_edit_ = place(home_, std::move(edit), 1, 0, 1, 0, -432, 16, -130, 58);
    // The name is passed on at each change of the text, without waiting for a confirmation, and
    // with the blanks around it trimmed.
    name_edit_->text_changed.connect([this](const std::string& t) { remember_name(trim(t)); });
    Button* profile = make_button(home_, "", body_font_, 16, PANEL, "profile");
    profile->set_anchors(1, 0, 1, 0);
    profile->set_offsets(-120, 16, -74, 58);
    // There is no profile page: the button only puts the cursor in the name field.
    profile->pressed.connect([this] { name_edit_->grab_focus(); });
    Button* gear = make_button(home_, "", body_font_, 16, PANEL, "gear");
    gear->set_anchors(1, 0, 1, 0);
    gear->set_offsets(-66, 16, -20, 58);
    gear->pressed.connect([this] { settings_->show(); });

    // News card (bottom left) with its navigation above it.
    Button* prev = make_button(home_, "", body_font_, 16, PANEL, "chev_l");
    prev->set_anchors(0, 1, 0, 1);
    prev->set_offsets(24, -262, 64, -226);
    prev->pressed.connect([this] { move_news(-1); });
    news_dots_ = make_label(home_, "", body_font_, 16, ACCENT);
    news_dots_->h_align = HAlign::Center;
    news_dots_->set_anchors(0, 1, 0, 1);
    news_dots_->set_offsets(70, -256, 314, -230);
    Button* next = make_button(home_, "", body_font_, 16, PANEL, "chev_r");
    next->set_anchors(0, 1, 0, 1);
    next->set_offsets(320, -262, 360, -226);
    next->pressed.connect([this] { move_news(1); });
    Button* card = make_button(home_, "", body_font_, 16, PANEL);
    card->set_anchors(0, 1, 0, 1);
    card->set_offsets(24, -216, 430, -24);
    // The whole card is one button and does the same as the right arrow.
    card->pressed.connect([this] { move_news(1); });
    auto img = std::make_unique<TextureRect>();
    img->stretch_mode = StretchMode::KeepAspectCovered;
    img->expand = true;
    img->mouse_filter = MouseFilter::Ignore;
    // The picture takes a strip 160 px wide at the left (10 to 170) and the texts start at 182.
    // The title stops 40 px short of the right edge to clear the arrow icon, which begins at -36.
    news_image_ = place(card, std::move(img), 0, 0, 0, 1, 10, 10, 170, -10);
    news_title_ = make_label(card, "", title_font_, 21);
    news_title_->set_anchors(0, 0, 1, 0);
    news_title_->set_offsets(182, 12, -40, 40);
    news_title_->clip_text = true;
    news_text_ = make_label(card, "", body_font_, 14, FAINT);
    news_text_->set_anchors(0, 0, 1, 1);
    news_text_->set_offsets(182, 48, -12, -10);
    news_text_->autowrap = true;
    place(card, std::make_unique<IconRect>("arrow_ne", ACCENT), 1, 0, 1, 0, -36, 12, -12, 36);

    // Shop and social buttons (bottom centre).
    Button* shop = make_button(home_, "   LOJA", title_font_, 22, PANEL, "cart");
    shop->set_anchors(0.5f, 1, 0.5f, 1);
    shop->set_offsets(-120, -146, 120, -96);
    shop->pressed.connect([this] { toast("Loja em breve!"); });
    const char* socials[] = {"discord", "instagram", "youtube", "whatsapp"};
    for (int i = 0; i < 4; ++i) {
        Button* b = make_button(home_, "", body_font_, 16, PANEL, socials[i]);
        b->icon_max_width = 26;
        b->set_anchors(0.5f, 1, 0.5f, 1);
        // Four buttons 50 px wide, 62 px apart from left edge to left edge: the first spans -120
        // to -70 and the last 66 to 116, which keeps the row under the 240 px shop button.
        b->set_offsets(-120 + 62.0f * float(i), -84, -70 + 62.0f * float(i), -34);
        const std::string name = socials[i];
        b->pressed.connect([this, name] {
            // The address is looked up at the press, not when the button is built, so links that
            // arrive with a later configuration work at once. With no address, "discord" gives the
            // toast "Link do Discord em breve."
            const std::string url = json_str(json_at(config_, "links"), name);
            if (url.empty())
                toast(launcher::link_soon_toast(name));
            else if (!os::open_url(url))
                toast("Link invalido.");
        });
    }

    // Server button and play (bottom right).
    Button* server = make_button(home_, "", body_font_, 16, PANEL);
    server->set_anchors(1, 1, 1, 1);
    server->set_offsets(-380, -176, -24, -110);
    server->pressed.connect([this] { show_screen(LauncherScreen::Servers); });
    // Both labels are blank until refresh_home fills them in for the selected server.
    server_name_ = make_label(server, "", title_font_, 22);
    server_name_->set_offsets(16, 8, 300, 36);
    server_count_ = make_label(server, "", body_font_, 15, ACCENT);
    server_count_->set_offsets(16, 36, 300, 60);
    place(server, std::make_unique<IconRect>("chev_r", COLOR_WHITE), 1, 0.5f, 1, 0.5f, -40, -12,
          -16, 12);
    Button* play = make_button(home_, "JOGAR", title_font_, 34, GREEN);
    play->set_anchors(1, 1, 1, 1);
    play->set_offsets(-380, -100, -24, -24);
    // The local button hides the method of the same name, so the call has to go through this->.
    play->pressed.connect([this] { this->play(); });
    place(play, std::make_unique<IconRect>("play", COLOR_WHITE), 1, 0.5f, 1, 0.5f, -60, -16, -28,
          16);
}

void Launcher::build_servers() {
    servers_screen_ = add(std::make_unique<Control>("servers"));
    servers_screen_->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    servers_screen_->add(std::make_unique<ColorRect>(Color{0.03f, 0.05f, 0.08f, 1}))
        ->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    servers_screen_
        ->add(std::make_unique<TitleWall>(json_str(config_, "title", "VELMORA"), title_font_))
        ->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    Button* back = make_button(servers_screen_, "", body_font_, 16, PANEL, "back");
    back->set_offsets(24, 24, 76, 76);
    back->pressed.connect([this] { show_screen(LauncherScreen::Home); });
    Label* title = make_label(servers_screen_, "SERVIDORES", title_font_, 44);
    title->set_offsets(96, 26, 600, 80);
    total_ = make_label(servers_screen_, "0", title_font_, 48, ACCENT);
    total_->h_align = HAlign::Right;
    total_->set_anchors(1, 0, 1, 0);
    total_->set_offsets(-300, 14, -28, 68);
    Label* playing = make_label(servers_screen_, "\u25CF JOGANDO AGORA", body_font_, 15, GREEN);
    playing->h_align = HAlign::Right;
    playing->set_anchors(1, 0, 1, 0);
    playing->set_offsets(-300, 66, -28, 90);
    servers_screen_->add(std::make_unique<ColorRect>(Color{1, 1, 1, 0.12f}))
        ->set_anchors(0, 0, 1, 0);
    // The divider is fetched again as the last child, so nothing may be added to the screen
    // between its creation above and the two statements here; otherwise the name and the offsets
    // would land on another widget.
    servers_screen_->child(servers_screen_->child_count() - 1)->set_name("divider");
    static_cast<Control*>(servers_screen_->child(servers_screen_->child_count() - 1))
        ->set_offsets(24, 104, -24, 106);
    cards_ = servers_screen_->add(std::make_unique<Control>("cards"));
    cards_->set_anchors(0, 0, 1, 1);
    cards_->set_offsets(24, 130, -24, -24);
    // The container covers nearly the whole screen, but only the cards in it should take presses.
    cards_->mouse_filter = MouseFilter::Ignore;
    rebuild_cards();
}

void Launcher::rebuild_cards() {
    // A call made before build_servers has created the container does nothing. No cards are lost
    // by that, because build_servers ends with a call of its own.
    if (!cards_) return;
    // Emptying the container first makes a repeated call replace the cards instead of stacking new
    // ones on the old. No member points to a single card, so there is nothing else to reset.
    while (cards_->child_count() > 0)
        cards_->remove_child(cards_->child(cards_->child_count() - 1));
    const auto& list = servers_.servers();
    for (size_t i = 0; i < list.size(); ++i) {
        // Cards fill rows of four, each a quarter of the width. Card 5 (the sixth) has column 1
        // and row 1, so its anchors are 0.25 and 0.5 and it spans 236 to 396 px. The 40 px between
        // rows leave room for the numbered tab, which rises 26 px above its card.
        const float col = float(i % 4), row = float(i / 4);
        Button* card = make_button(cards_, "", body_font_, 16, PANEL);
        card->style[0] = flat(PANEL, 12, {1, 1, 1, 0.12f}, 1);
        card->style[1] = flat(PANEL.lightened(0.1f), 12, ACCENT, 2);
        card->set_anchors(col * 0.25f, 0, (col + 1) * 0.25f, 0);
        card->set_offsets(8, 36 + row * 200, -8, 36 + row * 200 + 160);
        // The handler keeps the position in the list, not the server itself, so the cards must be
        // rebuilt whenever the list changes its order or length.
        card->pressed.connect([this, i] { select_server(int(i)); });
        // Numbered tab above the card.
        Panel* tab = place(card, std::make_unique<Panel>(flat(ACCENT.darkened(0.3f), 6)), 0, 0, 0,
                           0, 12, -26, 56, 2);
        tab->mouse_filter = MouseFilter::Ignore;
        Label* num = make_label(tab, std::to_string(i + 1), title_font_, 18);
        num->h_align = HAlign::Center;
        num->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        Label* name = make_label(card, list[i].name, title_font_, 24);
        name->set_anchors(0, 0, 1, 0);
        name->set_offsets(16, 16, -44, 46);
        name->clip_text = true;
        // The star goes by position: it marks the first entry, whatever server that is.
        if (i == 0)
            place(card, std::make_unique<IconRect>("star", Color{1, 0.8f, 0.2f, 1}), 1, 0, 1, 0,
                  -40, 16, -16, 40);
        auto* track = place(card, std::make_unique<ColorRect>(Color{1, 1, 1, 0.12f}), 0, 0, 1, 0,
                            16, 64, -16, 72);
        // The value serves as the right anchor, so it is a share of the track: 0.25 colours a
        // quarter of it. Neither the bar nor the count label is kept in a member, so new figures
        // reach a card only through another rebuild.
        auto* fill = place(track, std::make_unique<ColorRect>(GREEN), 0, 0, servers_.card_fill(i),
                           1, 0, 0, 0, 0);
        (void)fill;
        Label* count = make_label(card, servers_.card_count(i), body_font_, 18, COLOR_WHITE);
        count->set_anchors(0, 0, 1, 0);
        count->set_offsets(16, 82, -16, 108);
        Panel* badge = place(card, std::make_unique<Panel>(flat({1, 1, 1, 0.1f}, 6)), 0, 0, 0, 0,
                             16, 116, 150, 142);
        badge->mouse_filter = MouseFilter::Ignore;
        Label* plat = make_label(badge, list[i].platform, body_font_, 13, FAINT);
        plat->h_align = HAlign::Center;
        plat->v_align = VAlign::Center;
        plat->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        // These lie on top of the card's button and must let presses through, or parts of the card
        // would not select the server.
        for (Control* c : {static_cast<Control*>(name), static_cast<Control*>(count),
                           static_cast<Control*>(track)})
            c->mouse_filter = MouseFilter::Ignore;
    }
    // The total in the header is set in the same pass, so it belongs to the same figures as the
    // cards.
    if (total_) total_->set_text(std::to_string(servers_.total_players()));
}

void Launcher::build_overlays() {
    // Settings panel.
    settings_ = add(std::make_unique<Control>("settings"));
    settings_->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    settings_->add(std::make_unique<ColorRect>(Color{0, 0, 0, 0.6f}))
        ->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    Panel* panel = place(
        settings_,
        std::make_unique<Panel>(flat({0.06f, 0.09f, 0.13f, 0.97f}, 16, ACCENT.with_alpha(0.5f), 1)),
        0.5f, 0.5f, 0.5f, 0.5f, -260, -150, 260, 150);
    Label* t = make_label(panel, "CONFIGURACOES", title_font_, 34);
    t->set_offsets(28, 22, 400, 64);
    Button* close = make_button(panel, "", body_font_, 16, PANEL, "close");
    close->set_anchors(1, 0, 1, 0);
    close->set_offsets(-68, 20, -24, 64);
    close->pressed.connect([this] { settings_->hide(); });
    Label* cap = make_label(panel, "Graficos", body_font_, 16, FAINT);
    cap->set_offsets(28, 88, 400, 112);
    graphics_button_ = make_button(panel, "", title_font_, 22, ACCENT.darkened(0.45f));
    graphics_button_->set_anchors(0, 0, 1, 0);
    graphics_button_->set_offsets(28, 116, -28, 168);
    // The caption is read back from the settings instead of being toggled by hand, so it stays
    // true when remember_performance writes nothing, as in capture mode.
    auto graphics_text = [this] {
        graphics_button_->set_text(settings::performance() ? "DESEMPENHO (MAIS FPS)"
                                                           : "QUALIDADE (MAIS DISTANCIA)");
    };
    graphics_text();
    // The helper is captured by value because the local one is gone once build_overlays returns,
    // while the button lives on.
    graphics_button_->pressed.connect([this, graphics_text] {
        remember_performance(!settings::performance());
        graphics_text();
    });
    Button* offline =
        make_button(panel, "JOGAR OFFLINE (SEM SERVIDOR)", title_font_, 22, GREEN.darkened(0.3f));
    offline->set_anchors(0, 0, 1, 0);
    offline->set_offsets(28, 186, -28, 238);
    offline->pressed.connect([this] {
        // The panel closes before the offline game is asked for, so it does not stay open over
        // what follows.
        settings_->hide();
        play_offline();
    });
    Label* info = make_label(panel, "Chat: /o mensagem = chat global (OOC)", body_font_, 15, FAINT);
    info->set_offsets(28, 256, 480, 280);
    settings_->hide();

    // Connecting overlay.
    overlay_ = add(std::make_unique<Control>("connecting"));
    overlay_->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    overlay_->add(std::make_unique<ColorRect>(Color{0.01f, 0.02f, 0.04f, 0.86f}))
        ->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    overlay_text_ = make_label(overlay_, "", title_font_, 34);
    overlay_text_->h_align = HAlign::Center;
    overlay_text_->autowrap = true;
    overlay_text_->set_anchors(0.15f, 0.5f, 0.85f, 0.5f);
    overlay_text_->set_offsets(0, -90, 0, 0);
    Button* back = overlay_back_ = make_button(overlay_, "VOLTAR", title_font_, 24, PANEL);
    back->style[0] = flat(PANEL, 10, {1, 1, 1, 0.3f}, 1);
    back->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
    back->set_offsets(-250, 30, -10, 84);
    back->pressed.connect([this] {
        // The host may leave this hook unset, and calling an empty std::function throws
        // std::bad_function_call.
        if (hooks_.leave) hooks_.leave();
        overlay_->hide();
    });
    overlay_offline_ =
        make_button(overlay_, "JOGAR OFFLINE", title_font_, 24, GREEN.darkened(0.2f));
    overlay_offline_->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
    overlay_offline_->set_offsets(10, 30, 250, 84);
    overlay_offline_->pressed.connect([this] { play_offline(); });
    overlay_->hide();

    // Toast.
    Control* toast_holder = add(std::make_unique<Control>("toast"));
    toast_holder->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    // Only the label inside is hidden and shown; the holder itself always spans the window, so it
    // has to ignore the mouse or it could block the screens beneath it.
    toast_holder->mouse_filter = MouseFilter::Ignore;
    toast_ = make_label(toast_holder, "", title_font_, 22);
    toast_->outline_size = 4;
    toast_->h_align = HAlign::Center;
    toast_->autowrap = true;
    toast_->set_anchors(0.1f, 1, 0.9f, 1);
    toast_->set_offsets(0, -230, 0, -180);
    toast_->hide();
}

void Launcher::refresh_home() {
    const int count = int(servers_.servers().size());
    // The list may have become shorter since the selection was made: index 4 with three servers
    // becomes 2. With no servers the upper bound is held at 0, because std::clamp needs a high
    // bound not below the low one.
    selected_ = std::clamp(selected_, 0, std::max(0, count - 1));
    // With an empty list the two labels keep the text they had.
    if (count > 0) {
        server_name_->set_text(servers_.servers()[size_t(selected_)].name);
        server_count_->set_text(servers_.count_line(size_t(selected_)));
    }
    const Json& news = json_at(config_, "news");
    // A missing or empty news list counts as one item, the welcome text below, so the clamp has a
    // valid range and one dot is drawn.
    const int n = news.is_array() && !news.empty() ? int(news.size()) : 1;
    news_index_ = std::clamp(news_index_, 0, n - 1);
    // The item is copied, so the news entry and the temporary built here can be handled alike. The
    // index was clamped just above, which keeps the lookup inside the array.
    const Json item = news.is_array() && !news.empty()
                          ? news[size_t(news_index_)]
                          : Json{{"title", "Bem-vindo"}, {"text", ""}, {"image", ""}};
    news_title_->set_text(json_str(item, "title"));
    news_text_->set_text(json_str(item, "text"));
    const std::string image = json_str(item, "image");
    // The configuration gives a bare name: "evento" loads "ui/evento.jpg". An empty name, or one
    // with a slash or "..", clears the texture, so the previous item's picture does not stay on
    // the card.
    news_image_->texture = image.empty() || image.find('/') != std::string::npos ||
                                   image.find("..") != std::string::npos
                               ? nullptr
                               : load_picture("ui/" + image + ".jpg");
    news_dots_->set_text(launcher::news_dots(news_index_, n));
}

}  // namespace vel
