#pragma once
// The side panel through which a look is edited in every customization mode: a header with a
// big and a small title, a column of tab icons, the selected tab's stepper rows and colour
// swatches, an optional shopping cart, a hint, a main and an optional secondary button, and a
// tool strip (rotation hint, zoom). Touches and wheel turns on the free part of the screen
// become rotate and zoom requests. It knows nothing of looks: rows read and write through the
// operations their owner supplies, and buttons only notify.
//
// The palette below is shared by the customization screen, the places and the roleplay panels.
// Sizes are reference-layout pixels (the layer's content scale maps them to the screen).
// Row operations may rebuild the menu (refresh, select_tab): widgets of the old rows are
// hidden at once and freed at the end of the frame. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"

namespace vel {

class ScrollContainer;

struct MenuRow {
    std::string label;
    int count = 0;
    bool none = true;  // whether 0 (nothing chosen) is a value
    std::function<int()> get;
    std::function<void(int)> set;
};

struct SwatchGroup {
    std::string label;
    std::vector<Color> colors;
    std::function<int()> get;
    std::function<void(int)> set;
};

struct MenuTab {
    TextureRef icon;
    std::string name;
    std::vector<MenuRow> rows;
    std::vector<SwatchGroup> swatches;
    std::string focus;  // a camera focus name the screen reads
};

struct CartLine {
    std::string key;    // cart key of the slot
    std::string value;  // the item
    std::string name;
    int64_t price = 0;
    bool owned = false;
};

class CustomMenu : public Control {
  public:
    static const Color JRED, RED2, INK, ON_ACCENT, PAPER, MUTED, SOFT, SOFT2;
    static const Color TEAL, TEAL_HOVER, TEAL_PRESSED;  // the dark teal buttons
    static constexpr float PANEL_WIDTH = 392;
    static constexpr float FREE_AREA_X = 440;  // touches right of it rotate, the wheel zooms

    CustomMenu();

    // Configuration, set before the menu enters the tree.
    std::string title_big = "Crie o seu personagem";
    std::string title_small = "Selecione as características do seu personagem";
    std::vector<MenuTab> tabs;
    bool show_cart = false;
    bool show_close = true;
    std::string main_text = "Criar personagem";
    std::string secondary_text;  // "" means no secondary button
    std::string hint = "Selecione as características do seu personagem.";

    Signal<> confirm_pressed;
    Signal<> close_pressed;
    Signal<> secondary_pressed;
    Signal<int> tab_changed;
    Signal<float> rotate_drag;  // horizontal pixels
    Signal<int> zoom;           // -1 nearer, +1 farther

    void select_tab(int index);
    int current_index() const { return current_; }
    // The selected tab, or null without tabs.
    const MenuTab* current_tab() const;
    void refresh();
    void set_main_text(const std::string& text, bool enabled = true);
    void set_hint(const std::string& text);
    void set_cart(const std::vector<CartLine>& lines);

    // 5000 -> "5.000", -999 -> "-999".
    static std::string _fmt(int64_t amount);
    // The value a stepper arrow leads to (wrapping; unchanged when count <= 0).
    static int step_value(int current, int count, bool none, int step);

    // Sees every input event while the menu is visible (the owner's layer hands them over
    // before routing); never consumes one. position is in window pixels; scale is the layer's
    // content scale.
    void observe_input(const InputEvent& ev, float scale);
    // Keeps the panel and the tool strip inside the screen's safe area (a phone's notch and
    // rounded corners), given in window pixels, at the layer's content scale.
    void fit_safe_area(float left, float top, float right, float bottom, float scale);

    // For tests and captures: the widgets as built.
    Button* main_button() const { return main_button_; }
    Button* secondary_button() const { return secondary_button_; }
    Button* close_button() const { return close_button_; }
    Control* panel() const { return panel_; }
    const std::vector<Button*>& tab_buttons() const { return tab_buttons_; }
    // The value labels of the steppers of the selected tab, in order.
    const std::vector<Label*>& value_labels() const { return value_labels_; }
    // Presses a stepper arrow of row i of the selected tab (what the buttons do).
    void step_row(int i, int step);
    const std::vector<std::string>& cart_texts() const { return cart_texts_; }

  protected:
    void _ready() override;

  private:
    void build();
    void style_tabs();
    void add_stepper(const MenuRow& row, int index);
    void add_swatches(const SwatchGroup& group);

    int current_ = 0;
    bool built_ = false;
    Control* panel_ = nullptr;
    Label* title_big_label_ = nullptr;
    Label* hint_label_ = nullptr;
    Button* main_button_ = nullptr;
    Button* secondary_button_ = nullptr;
    Button* close_button_ = nullptr;
    VBoxContainer* tab_column_ = nullptr;
    VBoxContainer* rows_ = nullptr;
    VBoxContainer* cart_list_ = nullptr;
    std::vector<Button*> tab_buttons_;
    std::vector<Label*> value_labels_;
    std::vector<std::string> cart_texts_;
    bool main_enabled_ = true;
    float safe_left_ = 0;      // reference pixels the safe area cuts from the left
    int tracked_finger_ = -2;  // -2: none; -1: the mouse
    glm::vec2 tracked_pos_{0};
};

// A round button of the menus: body bold text at 55 % of the side, the background lightened
// 12 % under the pointer (SOFT2 for a faint one), darkened 20 % when pressed.
std::unique_ptr<Button> circle_button(std::string text, float side, Color bg, Color fg);
// A rectangular button in a fill colour: hover and pressed fills, text colour.
std::unique_ptr<Button> fill_button(std::string text, Color normal, Color hover, Color pressed,
                                    Color text_color, int font_size, float radius = 10);

}  // namespace vel
