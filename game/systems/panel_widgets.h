#pragma once
// The widgets every roleplay panel is built from: the card frame, the two button kinds, the
// text field, the stat box and the bar row. Colours come from the customization palette
// (CustomMenu), fonts from the UI kit. Factories return new, unparented widgets, except the
// card, which is built into the parent it is given. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/style_box.h"
#include "engine/ui/widgets.h"

namespace vel {

// A margin container that draws a style box behind its content: the background of rows, boxes
// and tiles that size themselves to what they hold.
class PanelBox : public MarginContainer {
  public:
    explicit PanelBox(StyleBoxRef style = nullptr, std::string name = "PanelBox")
        : MarginContainer(std::move(name)), style(std::move(style)) {}
    StyleBoxRef style;
    void draw(Canvas& canvas) override {
        if (style) style->draw(canvas, {{0, 0}, size()});
    }
};

struct PanelCard {
    Control* root = nullptr;           // the full-screen dimmer; remove it to close the card
    Control* card = nullptr;           // the 620 x 520 card
    VBoxContainer* content = nullptr;  // the scrolling content column the panel fills
    Label* wallet = nullptr;
    Button* close = nullptr;
};

class PanelWidgets {
  public:
    static constexpr glm::vec2 CARD_SIZE{620, 520};
    static const Color SOFT_BUTTON, SOFT_HOVER, SOFT_PRESSED;  // the dark teal of soft buttons
    static const Color ERROR_RED;                              // "#F0455A"

    // A full-screen dimmer (black at 50 %, swallowing every touch) with the card centred on
    // it: title (bold 24) over subtitle (muted 14), the wallet text (bold 18, accent) and a
    // close button "✕" (44 x 44) that calls on_close, a 2 px accent rule and a vertically
    // scrolling content column (10 px between rows).
    static PanelCard _card(Control& parent, const std::string& title, const std::string& subtitle,
                           const std::string& wallet, std::function<void()> on_close);
    // The main choice of a row: accent fill, dark bold text, at least 44 px high, no focus.
    static std::unique_ptr<Button> _accent_button(std::string text, int size = 16);
    // A secondary choice: the same shape in dark teal with white text.
    static std::unique_ptr<Button> _soft_button(std::string text, int size = 16);
    // A single-line field 46 px high, bold 17, muted placeholder, accent border while focused.
    static std::unique_ptr<LineEdit> _line_edit(const std::string& placeholder);
    // A box that grows to fill its row: muted caption (13) over a large bold value (20).
    static std::unique_ptr<Control> _stat_box(const std::string& caption, const std::string& value);
    // Caption and value text (bold 15, the value in colour) over a 10 px bar filled to the
    // fraction clamped to 0..1.
    static std::unique_ptr<Control> _bar_row(const std::string& caption, double fraction,
                                             const std::string& value_text, Color color);
    // Plain labels in the panels' fonts: body (regular) or body_bold.
    static std::unique_ptr<Label> text(std::string text, int size = 15, bool bold = false,
                                       Color color = Color(1, 1, 1, 1), bool wrap = false);
    // A row background (SOFT) holding an HBox of 10 px spacing, padded 10 px; returns the box.
    static HBoxContainer* row(VBoxContainer& column, Color bg = Color(1, 1, 1, 0.05f));
    // An icon of side x side pixels in a row (kept in proportion, centred, ignoring the
    // pointer); a null texture leaves the place empty.
    static TextureRect* icon(Control& row, TextureRef texture, float side);
    // The column of a row's texts, taking the width the row's buttons leave, centred upright.
    static VBoxContainer* text_column(HBoxContainer& row);
};

// The width of the bar of a bar row at a fraction (clamped to 0..1), for tests.
float bar_fill_width(float width, double fraction);

}  // namespace vel
