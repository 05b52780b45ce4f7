#pragma once
// The money panels of the roleplay layer (shop, bank, garage, dealer, paint shop) and the two
// vehicle effects that bring the player's own cars out and put them away. The panels show the
// record and the economy file and send requests; every outcome is the server's. Main thread
// only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/core/json.h"

namespace vel {

class PanelHost;
class VBoxContainer;

namespace commerce {

// The driving subsystem's default paint, for a car whose paint index names no colour.
constexpr glm::vec3 FALLBACK_PAINT{0.08f, 0.32f, 0.62f};

// The colour of paint index i of the economy file's "paints", or the fallback paint (0.08,
// 0.32, 0.62) when the list gives none.
glm::vec3 paint_color(const Json& eco, int64_t index);
// The same, empty when the entry is missing or not [name, [r, g, b]] with three numbers.
std::optional<glm::vec3> paint_rgb(const Json& eco, int64_t index);
size_t paint_count(const Json& eco);
// The paint's name, empty when the entry has none.
std::string paint_name(const Json& eco, int64_t index);
// Rec. 709 luminance of stored components: at 0.6 and above a label on the colour is dark.
float luminance(const glm::vec3& c);

// Readers of records from outside, which may hold anything.
// A whole number from an integer or a finite real (cut toward 0); empty for anything else.
std::optional<int64_t> whole_number(const Json& v);
// rec[key] when it is an array, else an empty array.
const Json& account_list(const Json& rec, std::string_view key);
// A car's "paint" index; 2 when missing or not a number.
int64_t car_paint(const Json& car);
// Without the blanks (spaces, tabs, line breaks) at both ends.
std::string trimmed(std::string_view s);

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
