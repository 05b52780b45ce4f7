#pragma once
// Footsteps: one step sound each time a foot is set down. The animator says which foot carries
// the weight (CharAnim::planted_foot); a step is heard when that changes to a foot, so the sound
// follows the legs whatever the gait's speed, clip or blend. Main thread.
#include <cstdint>
#include <string>

namespace vel {

enum class Ground : uint8_t { Asphalt, Pavement, Grass, Sand, Water };

// The sound table's name for a step on the ground kind ("step_asphalt" ...).
std::string step_sound(Ground g);

class FootstepTracker {
  public:
    // planted: 0 left, 1 right, -1 no foot on the ground (standing, in the air, seated).
    // Returns the foot just set down, or -1.
    int update(int planted) {
        const int step = planted >= 0 && planted != last_ ? planted : -1;
        last_ = planted;
        if (step >= 0) ++steps_;
        return step;
    }
    uint64_t steps() const { return steps_; }

  private:
    int last_ = -1;
    uint64_t steps_ = 0;
};

}  // namespace vel
