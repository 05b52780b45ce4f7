#pragma once
// The one place the in-game panels get their look: a font table, one style-box recipe (rounded
// corners, border, drop shadow), labels, three kinds of button, anchored placement and a modal
// card that pops open. The customization screens and the roleplay panels build every widget
// from here; their colours beyond RED, DARK and WHITE come from CustomMenu's palette.
//
// Fonts are loaded from the packaged resources on first use and cached by name for the run; a
// font file that does not load gives the system's default font (never null while one exists).
// Factories return new, unparented widgets the caller adds. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"

namespace vel {

// A square white button whose icon is centred at most 62 % of its size wide; it grows to 1.06
// times its size about its centre in 0.12 s while the pointer is over it and shrinks back the
// same way.
class IconButton : public Button {
  public:
    static constexpr float GROW = 1.06f;
    static constexpr double GROW_TIME = 0.12;
    explicit IconButton(float side);
    float side() const { return side_; }
    void process(double dt) override;

  private:
    float side_;
};

class UIKit {
  public:
    static const Color RED;    // "#E5161B": hover and pressed borders, the modal's title bar
    static const Color DARK;   // "#0E1114": dark text, borders and icons
    static const Color WHITE;  // opaque white

    // "title", "hud", "hud_semi", "body_bold"; any other name is the regular body font.
    static FontRef font(const std::string& name);

    static std::shared_ptr<StyleBoxFlat> sb(Color bg, float radius = 14,
                                            Color border = Color(0, 0, 0, 0),
                                            float border_width = 0, float shadow = 0);

    static std::unique_ptr<Label> label(std::string text, const std::string& font = "body_bold",
                                        int size = 18, Color color = WHITE, int outline = 0);
    static std::unique_ptr<Label> dark_label(std::string text, int size = 20);

    // Anchors all four edges at (ax, ay) of the parent and sets the rectangle to pos .. pos +
    // size from there.
    static void place(Control& w, float ax, float ay, glm::vec2 pos, glm::vec2 size);
    // The inside of a card or panel: a "Margin" container filling `parent` with these insets,
    // holding the "Stack" column it returns, `separation` between its rows.
    static VBoxContainer* inset_stack(Control& parent, float left, float top, float right,
                                      float bottom, float separation);

    static std::unique_ptr<Button> white_button(std::string text, const std::string& font = "title",
                                                int size = 34);
    static std::unique_ptr<IconButton> icon_button(TextureRef texture, float size = 76,
                                                   bool dark_icon = true);
    static std::unique_ptr<Button> glass_button(std::string text, int size = 20);

    // Packaged-resource path of "assets/ui/icons/<name>.svg", else ".png", that exists; ""
    // when neither does.
    static std::string icon(const std::string& name);

    struct Modal {
        Control* dim = nullptr;            // remove it to close the card
        VBoxContainer* content = nullptr;  // the caller fills it
        Control* card = nullptr;
    };
    // A dimming layer over the parent, a card of at least `size` with a header (red bar, title,
    // "X" that closes it), a separator and a vertically scrolling content stack.
    static Modal modal(Control& parent, const std::string& title, glm::vec2 size = {720, 500});

    // A row of buttons as tests and captures see it: the texts shown (none while the row is
    // hidden), and pressing the shown button with a text, as a tap does (false when none).
    static std::vector<std::string> button_texts(const Control* row,
                                                 const std::vector<Button*>& buttons);
    static bool press(const Control* row, const std::vector<Button*>& buttons,
                      const std::string& text);

    // Forgets the cached fonts (tests that point the resources elsewhere).
    static void reset();
};

}  // namespace vel
