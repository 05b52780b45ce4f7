/*
 * Draws the in-game chat and feeds it from the network session's signals. A received message is
 * formatted by kind, added as a label and aged in process(), which also refreshes the online count
 * and reads the keys. toggle() is the single place where the panel opens or closes, so the button,
 * the T and Escape keys and a submitted text all pass through it. It swaps the status for the
 * field and takes the player's controls away while typing.
 */
#include "game/net/chat_ui.h"

#include <algorithm>

#include <SDL2/SDL_scancode.h>

#include "engine/input/input.h"
#include "engine/os/paths.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/style_box.h"
#include "game/net/net.h"
#include "game/player/player.h"

namespace vel {

namespace {

constexpr glm::vec2 BUTTON_SIZE{64, 34};
constexpr glm::vec2 FIELD_OFFSET{72, 0};
constexpr glm::vec2 FIELD_SIZE{430, 34};
constexpr glm::vec2 STATUS_OFFSET{72, 7};
constexpr glm::vec2 LINES_OFFSET{2, 42};
constexpr float LINES_WIDTH = 520;

// The radius of 17 is half the 34 height of the button and the field, which makes their ends fully
// round.
std::shared_ptr<StyleBoxFlat> pill(Color bg, Color border = COLOR_CLEAR, float border_w = 0) {
    auto s = std::make_shared<StyleBoxFlat>();
    s->bg_color = bg;
    s->border_color = border;
    s->set_border_width_all(border_w);
    s->set_corner_radius_all(17);
    s->set_content_margins(12, 4, 12, 4);
    return s;
}

std::string shown_name(std::string who) {
    std::replace(who.begin(), who.end(), '_', ' ');
    return who;
}

// The font is loaded at the first call and shared by later panels.
FontRef body_font() {
    static FontRef f = Font::load_first({os::res_dir() + "ui/body_font.ttf"});
    return f;
}

// The right and bottom edges are outside, so two rectangles that touch never both claim a point.
bool inside(glm::vec2 p, glm::vec2 at, glm::vec2 size) {
    return p.x >= at.x && p.y >= at.y && p.x < at.x + size.x && p.y < at.y + size.y;
}

}  // namespace

ChatPanel::ChatPanel(NetSession& net, Player* player)
    : Control("Chat"), net_(net), player_(player) {
    mouse_filter = MouseFilter::Ignore;
    set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    theme_font = body_font();

    button_ = emplace<Button>("CHAT", "ChatButton");
    button_->font_size = 15;
    button_->set_focusable(false);
    button_->style[int(Button::State::Normal)] = pill({0.06f, 0.08f, 0.13f, 0.82f});
    button_->style[int(Button::State::Hover)] = pill({0.14f, 0.17f, 0.25f, 0.9f});
    button_->style[int(Button::State::Pressed)] = pill(ACCENT);
    button_->pressed.connect([this] { toggle(); });

    status_ = emplace<Label>("offline", "ChatStatus");
    status_->font_size = 14;
    status_->font_color = {0.7f, 0.82f, 1.0f, 1};
    status_->outline_size = 3;
    status_->outline_color = {0, 0, 0, 0.7f};

    field_ = emplace<LineEdit>("ChatField");
    field_->set_max_length(size_t(proto::CHAT_MAX + 6));
    field_->placeholder = "Mensagem (/o para chat global)";
    field_->font_size = 16;
    field_->style_normal = pill({0.04f, 0.06f, 0.1f, 0.88f}, ACCENT, 2);
    field_->focus_mode = FocusMode::All;
    // Field and status occupy the same spot beside the button. The field starts hidden, and
    // toggle() then shows exactly one of the two.
    field_->set_visible(false);
    field_->text_submitted.connect([this](const std::string& t) { _submit(t); });

    column_ = emplace<VBoxContainer>("ChatLines");
    column_->separation = 1;
    column_->mouse_filter = MouseFilter::Ignore;
    _place();

    // The handlers capture this while the session outlives the panel, so the connection ids are
    // kept for the destructor to disconnect.
    chat_conn_ = net_.chat_received.connect(
        [this](uint16_t, uint8_t kind, const std::string& who, const std::string& text) {
            Color c;
            const std::string line = format_line(kind, who, text, &c);
            add_line(line, c);
        });
    joined_conn_ = net_.player_joined.connect([this](uint16_t, const std::string& name) {
        add_line(shown_name(name) + " entrou no servidor.", JOIN_BLUE);
    });
    // Has to come after column_ is created, since add_line() puts its label there.
    add_line("Conectado a " + net_.server_name + ". Seu ID: " + std::to_string(net_.my_id),
             SYSTEM_BLUE);
}

ChatPanel::~ChatPanel() {
    net_.chat_received.disconnect(chat_conn_);
    net_.player_joined.disconnect(joined_conn_);
}

void ChatPanel::_place() {
    // All parts hang off this one point. With top_ at 190 the button sits at (268, 206), the field
    // at (340, 206) and the lines start at (270, 248).
    const glm::vec2 o = ORIGIN + glm::vec2(0, top_);
    button_->set_position(o);
    button_->set_size(BUTTON_SIZE);
    status_->set_position(o + STATUS_OFFSET);
    status_->set_size({300, 20});
    field_->set_position(o + FIELD_OFFSET);
    field_->set_size(FIELD_SIZE);
    column_->set_position(o + LINES_OFFSET);
    column_->set_size({LINES_WIDTH, 0});
}

void ChatPanel::set_top(float y) {
    top_ = y;
    _place();
}

std::string ChatPanel::format_line(uint8_t kind, const std::string& sender, const std::string& text,
                                   Color* colour) {
    const std::string who = shown_name(sender);
    // For sender "Jogador_Novo" and text "oi", CHAT_OOC gives "(( Jogador Novo: oi ))" and CHAT_ME
    // gives "* Jogador Novo oi". System text drops the sender, and an unknown kind is shown as
    // ordinary speech.
    switch (kind) {
        case proto::CHAT_OOC:
            *colour = {0.72f, 0.8f, 0.95f, 1};
            return "(( " + who + ": " + text + " ))";
        case proto::CHAT_SYSTEM:
            *colour = {1.0f, 0.8f, 0.35f, 1};
            return text;
        case proto::CHAT_ME:
            *colour = {0.78f, 0.6f, 1.0f, 1};
            return "* " + who + " " + text;
        case proto::CHAT_DO:
            *colour = {0.45f, 0.85f, 0.95f, 1};
            return "* " + text + " (( " + who + " ))";
        default:
            *colour = COLOR_WHITE;
            return who + " diz: " + text;
    }
}

void ChatPanel::add_line(const std::string& text, Color colour) {
    auto* l = column_->emplace<Label>(text);
    l->font_size = 16;
    l->font_color = colour;
    l->outline_size = 3;
    l->outline_color = {0, 0, 0, 0.85f};
    l->autowrap = true;
    l->set_custom_minimum_size({LINES_WIDTH, 0});
    l->mouse_filter = MouseFilter::Ignore;
    lines_.push_back({l, 0.0});
    // An eighth line pushes out the oldest. Its label leaves the column first, while lines_ still
    // holds the pointer to it.
    while (lines_.size() > LINES) {
        column_->remove_child(lines_.front().label);
        lines_.erase(lines_.begin());
    }
}

// Tests the same rectangles that _place() lays out, so a change of offset or size there must go
// through the shared constants.
bool ChatPanel::wants_touch(glm::vec2 p) const {
    const glm::vec2 o = ORIGIN + glm::vec2(0, top_);
    return inside(p, o, BUTTON_SIZE) || (open_ && inside(p, o + FIELD_OFFSET, FIELD_SIZE));
}

void ChatPanel::toggle() {
    open_ = !open_;
    field_->set_visible(open_);
    status_->set_visible(!open_);
    if (player_) {
        if (open_) {
            // The earlier value is kept so that closing gives back what was there: a player
            // already automated when the panel opened stays automated afterwards.
            saved_automated_ = player_->automated;
            player_->automated = true;
        } else {
            player_->automated = saved_automated_;
        }
    }
    if (open_) {
        field_->clear();
        field_->grab_focus();
        if (Input::get().mouse_mode() == MouseMode::Captured)
            Input::get().set_mouse_mode(MouseMode::Visible);
    } else {
        field_->release_focus();
        Input::get().stop_text_input();
    }
    // All lines start their time again on opening and on closing, so even faded ones can be read
    // for a while after the panel closes.
    for (Line& l : lines_)
        l.age = 0.0;
}

void ChatPanel::_submit(const std::string& text) {
    // Trims spaces at both ends: "  oi " gives b = 2 and e = 3, so two characters are sent. Text
    // of spaces alone sends nothing but still closes the panel.
    const size_t b = text.find_first_not_of(' ');
    const size_t e = text.find_last_not_of(' ');
    if (b != std::string::npos) net_.send_chat(text.substr(b, e - b + 1));
    // The check matters because toggle() on a closed panel would open it.
    if (open_) toggle();
}

void ChatPanel::process(double dt) {
    // The status text is made again only when what it shows changed.
    const int64_t status =
        net_.is_online() ? int64_t(net_.online_count) << 16 | net_.max_players : -1;
    if (status != shown_status_) {
        shown_status_ = status;
        status_->set_text(net_.is_online() ? std::to_string(net_.online_count) + "/" +
                                                 std::to_string(net_.max_players) + " online"
                                           : "offline");
    }
    for (Line& l : lines_) {
        l.age += dt;
        // Full opacity up to 14 s, 0.5 at 15 s and 0 from 16 s on. A faded line keeps its label
        // until newer lines push it out.
        const double a = open_ ? 1.0 : std::clamp(1.0 - (l.age - FADE_AFTER) / 2.0, 0.0, 1.0);
        l.label->modulate = COLOR_WHITE.with_alpha(float(a));
    }
    // Opened a frame after the T went down, so the T itself never lands in the field.
    if (open_next_frame_) {
        open_next_frame_ = false;
        if (!open_) toggle();
    }
    Input& in = Input::get();
    // Stands after the block that acts on the flag, so the panel opens on the next call. T is
    // ignored while the player is automated.
    if (!open_ && in.is_key_just_pressed(SDL_SCANCODE_T) && !(player_ && player_->automated))
        open_next_frame_ = true;
    if (open_ && in.is_key_pressed(SDL_SCANCODE_ESCAPE)) toggle();
}

}  // namespace vel
