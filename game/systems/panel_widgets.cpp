/*
 * Builds the shared pieces of the panels as trees of plain controls. _card sets up the frame
 * inside a parent and hands back pointers to the parts a panel needs later; the panel then fills
 * the content column with rows, boxes and buttons. The small factories return widgets the caller
 * still has to add, while row, icon and text_column add to the container they are given and return
 * a pointer that the tree owns. Nothing is kept between calls, so new values appear by rebuilding
 * or by changing the returned widgets.
 */
#include "game/systems/panel_widgets.h"

#include <algorithm>

#include "engine/ui/scroll_container.h"
#include "engine/ui/widgets.h"
#include "game/custom/custom_menu.h"
#include "game/custom/ui_kit.h"

namespace vel {

const Color PanelWidgets::SOFT_BUTTON = Color::hex("#163C47");
const Color PanelWidgets::SOFT_HOVER = Color::hex("#1B4D5B");
const Color PanelWidgets::SOFT_PRESSED = Color::hex("#12303A");
const Color PanelWidgets::ERROR_RED = Color::hex("#F0455A");

namespace {

// Black at the given opacity over the whole parent, taking every pointer event.
class Dimmer : public ColorRect {
  public:
    // Stopping the pointer here keeps presses from reaching whatever lies under the open card.
    explicit Dimmer(float alpha) : ColorRect(Color(0, 0, 0, alpha), "PanelDim") {
        mouse_filter = MouseFilter::Stop;
    }
    // The event is taken and nothing is done with it, so pressing beside the card does not close
    // it.
    bool gui_input(const InputEvent&, glm::vec2) override { return true; }
};

// A 10 px track with its filled part.
class Bar : public Control {
  public:
    // Asks for a height but no width, so the bar takes the width its column gives it. The fill is
    // worked out at each draw and follows a resize.
    Bar(double fraction, Color color) : Control("Bar"), fraction_(fraction), color_(color) {
        mouse_filter = MouseFilter::Ignore;
        set_custom_minimum_size({0, 10});
    }
    void draw(Canvas& canvas) override {
        canvas.draw_rect({{0, 0}, size()}, CustomMenu::SOFT2);
        const float w = bar_fill_width(size().x, fraction_);
        if (w > 0) canvas.draw_rect({{0, 0}, {w, size().y}}, color_);
    }

  private:
    double fraction_;
    Color color_;
};

}  // namespace

// For a width of 200, a fraction of 0.25 gives 50, 1.7 gives 200 and -0.3 gives 0. The test is
// written as a negation because a comparison with NaN is false, which sends NaN to the empty bar
// as well.
float bar_fill_width(float width, double fraction) {
    if (!(fraction > 0)) return 0;  // NaN too
    return width * float(std::min(fraction, 1.0));
}

// Labels ignore the pointer so that text lying over a row or button does not take its presses.
std::unique_ptr<Label> PanelWidgets::text(std::string s, int size, bool bold, Color color,
                                          bool wrap) {
    auto l = UIKit::label(std::move(s), bold ? "body_bold" : "body", size, color);
    l->autowrap = wrap;
    l->mouse_filter = MouseFilter::Ignore;
    return l;
}

// Nests dimmer, centring container, card and stack, with header, rule and scroll area inside the
// stack. The pointers in the result belong to the tree under parent and are dead once root is
// destroyed.
PanelCard PanelWidgets::_card(Control& parent, const std::string& title,
                              const std::string& subtitle, const std::string& wallet,
                              std::function<void()> on_close) {
    PanelCard c;
    auto* dim = parent.emplace<Dimmer>(0.5f);
    dim->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    c.root = dim;
    auto* centre = dim->emplace<CenterContainer>("Centre");
    centre->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    // This container covers the whole dimmer, so it passes events on and leaves the swallowing to
    // the dimmer behind it.
    centre->mouse_filter = MouseFilter::Pass;
    auto* card =
        centre->emplace<Panel>(UIKit::sb(CustomMenu::PAPER, 18, CustomMenu::SOFT2, 1, 16), "Card");
    card->set_custom_minimum_size(CARD_SIZE);
    // Presses on the card's bare background end at the card.
    card->mouse_filter = MouseFilter::Stop;
    c.card = card;
    auto* stack = UIKit::inset_stack(*card, 20, 16, 20, 16, 10);

    auto* header = stack->emplace<HBoxContainer>("Header");
    header->separation = 12;
    auto* titles = header->emplace<VBoxContainer>("Titles");
    titles->separation = 2;
    // The titles take the spare width, which pushes the wallet text and the close button to the
    // right edge.
    titles->h_size_flags = SIZE_EXPAND_FILL;
    titles->add(text(title, 24, true));
    titles->add(text(subtitle, 14, false, CustomMenu::MUTED));
    auto money = text(wallet, 18, true, CustomMenu::JRED);
    money->v_size_flags = SIZE_SHRINK_CENTER;
    c.wallet = header->add(std::move(money));
    auto close = fill_button("✕", CustomMenu::SOFT, CustomMenu::SOFT2, CustomMenu::SOFT2,
                             CustomMenu::INK, 20);
    close->set_custom_minimum_size({44, 44});
    close->v_size_flags = SIZE_SHRINK_CENTER;
    // Calling an empty std::function throws, so a card made without a callback gets a close button
    // that does nothing. The button does not remove the card itself; on_close has to do that.
    close->pressed.connect([on_close = std::move(on_close)] {
        if (on_close) on_close();
    });
    c.close = header->add(std::move(close));

    auto* rule = stack->emplace<ColorRect>(CustomMenu::JRED, "Rule");
    rule->set_custom_minimum_size({0, 2});
    rule->mouse_filter = MouseFilter::Ignore;

    auto* scroll = stack->emplace<ScrollContainer>("Scroll");
    scroll->horizontal_enabled = false;
    // The scroll area gets the height left by the header and the rule, so a long list scrolls
    // inside the fixed card size.
    scroll->v_size_flags = SIZE_EXPAND_FILL;
    // A gutter on the right keeps the rows clear of the scroll bar.
    auto* gutter = scroll->emplace<MarginContainer>("Gutter");
    gutter->set_margins(0, 0, 12, 0);
    gutter->h_size_flags = SIZE_EXPAND_FILL;
    auto* content = gutter->emplace<VBoxContainer>("Content");
    content->separation = 10;
    content->h_size_flags = SIZE_EXPAND_FILL;
    c.content = content;
    return c;
}

// The minimum width of 0 leaves the width to the text or the container. A caller may set a larger
// minimum afterwards, as the job spot button does with 210 x 54.
std::unique_ptr<Button> PanelWidgets::_accent_button(std::string s, int size) {
    auto b = fill_button(std::move(s), CustomMenu::JRED, CustomMenu::RED2,
                         CustomMenu::JRED.darkened(0.2f), CustomMenu::ON_ACCENT, size);
    b->set_custom_minimum_size({0, 44});
    return b;
}

std::unique_ptr<Button> PanelWidgets::_soft_button(std::string s, int size) {
    auto b =
        fill_button(std::move(s), SOFT_BUTTON, SOFT_HOVER, SOFT_PRESSED, CustomMenu::INK, size);
    b->set_custom_minimum_size({0, 44});
    return b;
}

// The normal and focused styles differ only in border colour; radius and border width match, so
// gaining focus does not shift the text.
std::unique_ptr<LineEdit> PanelWidgets::_line_edit(const std::string& placeholder) {
    auto e = std::make_unique<LineEdit>("Field");
    e->placeholder = placeholder;
    e->font = UIKit::font("body_bold");
    e->font_size = 17;
    e->placeholder_color = CustomMenu::MUTED;
    e->style_normal = UIKit::sb(CustomMenu::SOFT, 10, CustomMenu::SOFT2, 2);
    e->style_focus = UIKit::sb(CustomMenu::SOFT, 10, CustomMenu::JRED, 2);
    e->set_custom_minimum_size({0, 46});
    e->h_size_flags = SIZE_EXPAND_FILL;
    return e;
}

std::unique_ptr<Control> PanelWidgets::_stat_box(const std::string& caption,
                                                 const std::string& value) {
    auto box = std::make_unique<PanelBox>(UIKit::sb(CustomMenu::SOFT, 12), "StatBox");
    // Several boxes in one row share its width because each asks to expand.
    box->h_size_flags = SIZE_EXPAND_FILL;
    box->mouse_filter = MouseFilter::Ignore;
    box->set_margins(14, 10, 14, 10);
    auto* stack = box->emplace<VBoxContainer>("Stack");
    stack->separation = 2;
    stack->mouse_filter = MouseFilter::Ignore;
    stack->add(text(caption, 13, false, CustomMenu::MUTED));
    stack->add(text(value, 20, true));
    return box;
}

// The fraction drives the bar and value_text is shown as given, so the caller must keep them in
// step, for example 0.35 with "35%". The text is not clamped when the bar is.
std::unique_ptr<Control> PanelWidgets::_bar_row(const std::string& caption, double fraction,
                                                const std::string& value_text, Color color) {
    auto stack = std::make_unique<VBoxContainer>("BarRow");
    stack->separation = 6;
    stack->mouse_filter = MouseFilter::Ignore;
    auto* line = stack->emplace<HBoxContainer>("Line");
    line->mouse_filter = MouseFilter::Ignore;
    auto cap = text(caption, 15, true);
    // The expanding caption pushes the value to the right end of the line.
    cap->h_size_flags = SIZE_EXPAND_FILL;
    line->add(std::move(cap));
    line->add(text(value_text, 15, true, color));
    stack->emplace<Bar>(fraction, color);
    return stack;
}

// Returns the inner box, not the padded panel around it. To hide or remove a whole row with its
// background, go through the box's parent.
HBoxContainer* PanelWidgets::row(VBoxContainer& column, Color bg) {
    auto* panel = column.emplace<PanelBox>(UIKit::sb(bg, 12), "Row");
    panel->set_margins(10, 8, 10, 8);
    auto* box = panel->emplace<HBoxContainer>("Box");
    box->separation = 10;
    box->mouse_filter = MouseFilter::Pass;
    return box;
}

TextureRect* PanelWidgets::icon(Control& row, TextureRef texture, float side) {
    auto* icon = row.emplace<TextureRect>(std::move(texture), "Icon");
    // Lets the side given below set the size instead of the texture's own pixels, so a large icon
    // does not stretch its row. The minimum size also holds the place when the texture is null,
    // keeping the texts of neighbouring rows aligned.
    icon->expand = true;
    icon->stretch_mode = StretchMode::KeepAspectCentered;
    icon->set_custom_minimum_size({side, side});
    icon->mouse_filter = MouseFilter::Ignore;
    icon->v_size_flags = SIZE_SHRINK_CENTER;
    return icon;
}

// Children are laid out in the order they are added, so call this after icon and before adding the
// buttons. The expanding column then pushes those buttons to the right edge.
VBoxContainer* PanelWidgets::text_column(HBoxContainer& row) {
    auto* texts = row.emplace<VBoxContainer>("Texts");
    texts->separation = 2;
    texts->h_size_flags = SIZE_EXPAND_FILL;
    texts->v_size_flags = SIZE_SHRINK_CENTER;
    texts->mouse_filter = MouseFilter::Ignore;
    return texts;
}

}  // namespace vel
