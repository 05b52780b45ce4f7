#pragma once
// Houses and chests: a floating label over every door near the player (owner or price), the
// door buttons (buy; or vault and sell), the house vault panel and the personal chest panel.
// Doors are found through a 100 m grid scanned four times a second. Ownership and contents
// come from the account record; every change is a request. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "game/records/economy.h"

namespace vel {

class HBoxContainer;
class Label3D;
class PanelHost;
class VBoxContainer;

class Houses {
  public:
    static constexpr double CELL = 100.0;
    static constexpr double LABEL_RANGE = 60.0;
    static constexpr double DOOR_RANGE = 2.8;
    static constexpr double SCAN_PERIOD = 0.25;
    static constexpr float LABEL_HEIGHT = 1.6f;  // the label floats this far above the door

    explicit Houses(PanelHost& host);

    // Builds the house list and grid from the economy file's "houses".
    void setup(const Json& eco);
    // One scan around the player: labels within 60 m, the nearest door within 2.8 m. True
    // when the nearest house changed (the host then rebuilds its button row).
    bool scan();
    std::optional<int> nearest() const { return nearest_; }
    // Adds the buttons of the nearest house to the row; false when it gets none.
    bool add_buttons(HBoxContainer& row);
    // Step 1 of every account update: rewrites the texts of all labels shown.
    void refresh_labels();
    // The label text of a house index under the current record.
    std::string label_text(int index) const;

    // The "casa" and "bau" panels' content.
    void fill_vault(VBoxContainer& content);
    void fill_chest(VBoxContainer& content);

    // The grid cell of a point (floor toward minus infinity).
    static std::pair<int64_t, int64_t> cell_of(double x, double z);

    const std::vector<HouseDef>& houses() const { return houses_; }
    bool has_label(int index) const { return labels_.count(index) > 0; }
    Label3D* label(int index) const;

  private:
    void _make_label(int index);
    void _drop_label(Label3D* label);
    // A caption, then one row per item of the bag with its "1" and "Tudo" buttons sending
    // action (with "id" = house_id when that is not empty), or "Vazio.".
    void _section(VBoxContainer& content, const std::string& caption, const Json& bag,
                  const std::string& action, const std::string& house_id, bool icons);

    PanelHost& host_;
    Economy eco_;
    std::vector<HouseDef> houses_;
    std::map<std::pair<int64_t, int64_t>, std::vector<int>> grid_;
    std::map<int, Label3D*> labels_;
    std::optional<int> nearest_;
};

}  // namespace vel
