#pragma once
// The money panels of the roleplay layer (shop, bank, garage, dealer, paint shop) and the two
// vehicle effects that bring the player's own cars out and put them away. The panels show the
// record and the economy file and send requests; every outcome is the server's. Main thread
// only.
#include <cstdint>

#include <glm/vec3.hpp>

#include "engine/core/json.h"

namespace vel {

class PanelHost;
class VBoxContainer;

namespace commerce {

// The colour of paint index i of the economy file's "paints", or the fallback paint (0.08,
// 0.32, 0.62) when the list gives none.
glm::vec3 paint_color(const Json& eco, int64_t index);

// Content of the cards: "loja" (the shop key is the panel argument), "banco", "garagem",
// "concessionaria" and "pintura".
void fill_shop(PanelHost& host, VBoxContainer& content);
void fill_bank(PanelHost& host, VBoxContainer& content);
void fill_garage(PanelHost& host, VBoxContainer& content);
void fill_dealer(PanelHost& host, VBoxContainer& content);
void fill_paint(PanelHost& host, VBoxContainer& content);

// The "vehicle_out" and "vehicle_in" effects.
void vehicle_out(PanelHost& host, int64_t index);
void vehicle_in(PanelHost& host, int64_t index);

}  // namespace commerce
}  // namespace vel
