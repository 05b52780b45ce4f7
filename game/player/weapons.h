#pragma once
// The weapons and the menu shortcuts of the weapon wheel, and the accent colour the HUD, the
// touch controls and the map share. The tables are constants; a wheel keeps its own live copy
// of WEAPONS, whose "clip" and "reserve" change during play (nothing of it is saved).
#include <array>
#include <string_view>

#include "engine/ui/geometry.h"

namespace vel {

inline constexpr Color ACCENT{0.28f, 0.47f, 0.99f, 1.0f};

// The eight wheel positions, clockwise from the top.
enum class Slot : uint8_t { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };
inline constexpr int SLOT_COUNT = 8;
// The slot names used by the art ("seg_%s", "sel_%s").
std::string_view slot_name(Slot s);

struct WeaponRecord {
    std::string_view id, name, sub, icon;
    int clip;     // rounds in the magazine; -1 for a melee weapon (no ammunition)
    int reserve;  // spare rounds; -1 for melee
    int mag;      // magazine capacity
    float rate;   // seconds between shots
    bool automatic;
    int pellets;   // rays per shot
    float range;   // metres
    float spread;  // largest sideways and vertical deviation per unit of view direction
    Slot slot;

    bool is_melee() const { return clip < 0; }
    bool has_ammo() const { return clip >= 0; }
};

inline constexpr int WEAPON_COUNT = 5;
inline constexpr std::array<WeaponRecord, WEAPON_COUNT> WEAPONS{{
    {"fist", "Fist", "Unarmed", "wpn_fist", -1, -1, 0, 0.45f, false, 1, 2.2f, 0.0f, Slot::Bottom},
    {"pistol", "Pistol", "Unsilenced", "wpn_pistol", 17, 83, 17, 0.22f, false, 1, 120.0f, 0.006f,
     Slot::Top},
    {"smg", "SMG", "Unsilenced", "wpn_smg", 30, 60, 30, 0.075f, true, 1, 110.0f, 0.018f,
     Slot::Left},
    {"rifle", "Carbine Rifle", "Unsilenced", "wpn_rifle", 30, 150, 30, 0.11f, true, 1, 220.0f,
     0.008f, Slot::Right},
    {"shotgun", "Pump Shotgun", "Unsilenced", "wpn_shotgun", 8, 94, 8, 0.85f, false, 8, 45.0f,
     0.06f, Slot::TopRight},
}};

struct MenuEntry {
    std::string_view id, name, sub;
    Slot slot;
};

inline constexpr std::array<MenuEntry, 8> MENU{{
    {"mochila", "Mochila", "Seus itens", Slot::Top},
    {"celular", "Celular", "Banco, garagem, mapa", Slot::TopRight},
    {"garagem", "Garagem", "Seus veiculos", Slot::Right},
    {"documentos", "Documentos", "Identidade", Slot::BottomRight},
    {"config", "Configuracoes", "Grafico e controles", Slot::Bottom},
    {"banco", "Banco", "Saldo e transferencias", Slot::BottomLeft},
    {"mapa", "Mapa", "GPS", Slot::Left},
    {"status", "Status", "Fome e sede", Slot::TopLeft},
}};

inline constexpr std::array<std::string_view, 2> TAB_NAMES{"ARMAS", "MENU"};

}  // namespace vel
