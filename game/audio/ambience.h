#pragma once
// The ambience beds: city traffic, the beach's waves, birds on the morros and night crickets,
// each a streamed loop whose loudness follows where the listener is and the hour. Place and
// hour give target levels (ambience_levels); AmbienceMix moves the beds towards them over a
// couple of seconds, so walking from the avenue onto the sand crossfades. Main thread.
#include <array>
#include <cstdint>

namespace vel {

enum class Place : uint8_t { City, Beach, Morro };
inline constexpr int AMBIENCE_BEDS = 4;
// The beds in table order: amb_traffic, amb_waves, amb_birds, amb_crickets.
inline constexpr std::array<const char*, AMBIENCE_BEDS> AMBIENCE_NAMES{"amb_traffic", "amb_waves",
                                                                       "amb_birds", "amb_crickets"};

using AmbienceLevels = std::array<float, AMBIENCE_BEDS>;

// Target levels for a place at an hour in [0, 24) (night from 19:00 to 5:30).
AmbienceLevels ambience_levels(Place place, double hour);
// The place of a point: near the sea (within 60 m of the shore, low) is the beach, high ground
// (30 m above the sea or more) is the morro, the rest is the city.
Place place_of(float height_above_sea, float distance_to_sea);

class AmbienceMix {
  public:
    static constexpr float FADE_SECONDS = 2.5f;  // time to go from silent to full
    // Moves the levels towards the targets; returns the levels now.
    const AmbienceLevels& update(const AmbienceLevels& target, float dt);
    const AmbienceLevels& levels() const { return now_; }

  private:
    AmbienceLevels now_{};
};

}  // namespace vel
