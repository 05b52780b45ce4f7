#pragma once
// Questions about the machine and requests to the operating system, without the window
// system (servers and tools use them too). Any thread may call the queries; open_url belongs to
// the main thread. Keeping the screen on and quitting live with the main loop (engine/input).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vel::os {

// Bytes available to this user on the file system holding path (nullopt when unknown).
std::optional<uint64_t> free_disk_space(const std::string& path);
// Installed memory in bytes (0 when unknown).
uint64_t physical_memory();
// Resident memory of this process in bytes (0 when unknown).
uint64_t process_memory();
// Processors online, at least 1.
int logical_processors();
// True on phone builds (Android); desktop builds are never mobile.
bool is_mobile();

// The part of the screen a phone's notch, rounded corners and system bars leave free, as the
// pixels cut from each edge. Zero everywhere unless the platform layer (or a development flag)
// set it; the overlays keep their thumb-reached controls inside it. Each side is the larger of
// what set_safe_insets (the window's usable bounds, or the development flag) and
// set_cutout_insets (the phone's display cutout, reported by the Android activity whenever the
// window's insets change) gave. Any thread: the activity reports from its UI thread.
struct SafeInsets {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SafeInsets&) const = default;
};
SafeInsets safe_insets();
// Negative or non-finite sides count as 0.
void set_safe_insets(SafeInsets insets);
void set_cutout_insets(SafeInsets insets);

// Whether the app is in the background (a phone app switched away, a minimised window): set by
// the main loop's event handling, read by whatever must stop then (the sound). Any thread.
bool app_in_background();
void set_app_in_background(bool background);

// True for an address we are willing to hand to the system: an http, https or mailto address
// (scheme case-insensitive) without spaces or control characters.
bool is_openable_url(std::string_view url);
// Opens the address in the user's browser or mail program without waiting for it. The address
// goes to xdg-open as one argument, never through a shell. False when the address is refused
// or the helper cannot be started.
bool open_url(std::string_view url);

// Makes the C allocator hand large freed blocks (meshes, images, file texts) back to the system
// at once instead of keeping them for reuse, so memory falls again when streamed content is
// unloaded. Call once at the start of main, before other threads exist.
void return_freed_memory_promptly();

}  // namespace vel::os
