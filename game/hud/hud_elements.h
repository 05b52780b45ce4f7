#pragma once
// The HUD's own elements. Each keeps what it drew and paints again only when invalidated;
// all read their values from the HUD and size themselves by its interface scale.
#include <string>

#include "game/player/cached_control.h"

namespace vel {

class Hud;

// Stat rings: health, armour, stamina, stealth and, with an account record, hunger and thirst.
class HudStats : public CachedControl {
  public:
    static constexpr glm::vec2 SIZE{250, 32};
    explicit HudStats(Hud& hud);
    // Rings the strip shows (4 offline, 6 with an account record).
    int ring_count() const;

  protected:
    void paint(Canvas& c) override;

  private:
    Hud& hud_;
    TextureRef icons_[4];
};

// The current weapon with its ammunition; a press opens the weapon wheel.
class HudCard : public CachedControl {
  public:
    explicit HudCard(Hud& hud);
    bool gui_input(const InputEvent& ev, glm::vec2 local) override;
    // The text under the icon ("RELOAD", "17 / 83" or empty for the fist).
    std::string ammo_text() const;

  protected:
    void paint(Canvas& c) override;

  private:
    Hud& hud_;
    TextureRef icons_[8];
};

// Crosshair while aiming and the hit marker while it fades.
class HudCrosshair : public CachedControl {
  public:
    explicit HudCrosshair(Hud& hud);
    bool drawn_aiming = false;
    bool drawn_hit = false;

  protected:
    void paint(Canvas& c) override;

  private:
    Hud& hud_;
};

// "%d FPS   %d cells   %d models   %d draws" at the top centre.
class HudReadout : public CachedControl {
  public:
    explicit HudReadout(Hud& hud);
    void set_text(std::string text);
    const std::string& text() const { return text_; }

  protected:
    void paint(Canvas& c) override;

  private:
    Hud& hud_;
    std::string text_;
};

// The full-screen cover shown until the first ring is loaded.
class HudCover : public CachedControl {
  public:
    explicit HudCover(Hud& hud);
    static constexpr const char* TEXT = "CARREGANDO VELMORA...";
    float fade = -1;  // seconds into the fade; < 0 before it began

  protected:
    void paint(Canvas& c) override;

  private:
    Hud& hud_;
};

}  // namespace vel
