#pragma once
// The chat panel of an online game: a "CHAT" pill, the players-online status, a text field for
// sending (Enter submits, Escape closes) and the last seven lines, fading 14 s after they came
// unless the panel is open. T opens it when the keyboard belongs to the player. Lines are
// plain text: nothing in a received line is interpreted. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/control.h"

namespace vel {

class Button;
class Label;
class LineEdit;
class NetSession;
class Player;
class VBoxContainer;

class ChatPanel : public Control {
  public:
    static constexpr glm::vec2 ORIGIN{268, 16};
    static constexpr size_t LINES = 7;
    static constexpr double FADE_AFTER = 14.0;
    static constexpr Color ACCENT{0.28f, 0.47f, 0.99f, 1};
    static constexpr Color SYSTEM_BLUE{0.55f, 0.75f, 1.0f, 1};
    static constexpr Color JOIN_BLUE{0.6f, 0.7f, 0.85f, 1};

    // net is borrowed and outlives the panel; player may be null (no keyboard hand-over).
    ChatPanel(NetSession& net, Player* player);
    ~ChatPanel() override;

    // True inside the button, or inside the text field while the panel is open.
    bool wants_touch(glm::vec2 point) const;
    void toggle();
    bool is_open() const { return open_; }
    void add_line(const std::string& text, Color colour);
    // The line a chat message shows, by kind; `who` is shown with spaces for underscores.
    static std::string format_line(uint8_t kind, const std::string& who, const std::string& text,
                                   Color* colour);
    // Moves the whole panel down (the driving overlay uses 190) or back to 0.
    void set_top(float y);

    // The shown lines, oldest first, with their opacity.
    struct Line {
        Label* label = nullptr;
        double age = 0.0;
    };
    const std::vector<Line>& lines() const { return lines_; }
    LineEdit* field() const { return field_; }
    Label* status() const { return status_; }

    void process(double dt) override;

  private:
    void _submit(const std::string& text);
    void _place();

    NetSession& net_;
    Player* player_;
    Button* button_ = nullptr;
    Label* status_ = nullptr;
    LineEdit* field_ = nullptr;
    VBoxContainer* column_ = nullptr;
    std::vector<Line> lines_;
    bool open_ = false;
    bool saved_automated_ = false;
    bool open_next_frame_ = false;
    float top_ = 0.0f;
    int64_t shown_status_ = -2;  // what the status shows: -1 offline, else count << 16 | most
    uint64_t chat_conn_ = 0, joined_conn_ = 0;
};

}  // namespace vel
