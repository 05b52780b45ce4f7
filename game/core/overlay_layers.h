#pragma once
// The game scene's overlay layers in their drawing order, lowest first. A higher layer is drawn
// over the lower ones and hears pointer and key events before them. Every overlay of the game
// takes its number from here.
namespace vel::overlay_layer {

inline constexpr int HUD = 10;             // stats, minimap, weapon card, wheel, loading cover
inline constexpr int CHAT = 11;            // the chat on its own layer when there is no HUD
inline constexpr int TOUCH_CONTROLS = 20;  // stick, look pad and buttons on touch devices
inline constexpr int DRIVING = 21;         // the car HUD and the enter button
inline constexpr int PLACES = 22;          // customization places
inline constexpr int SYSTEMS = 24;         // roleplay systems' panels
inline constexpr int DISCONNECTED = 50;    // the lost-connection overlay
inline constexpr int MISSING_DATA = 100;   // the missing-data screen, over everything

}  // namespace vel::overlay_layer
