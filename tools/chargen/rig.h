#pragma once
// The humanoid rig of the demo characters: the bone list with rest positions for a body type,
// and smooth skin weights from distances to the bone segments.
#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace vel::chargen {

// The 22 animated bones in their fixed order, then the two hand bones used when present.
extern const std::array<const char*, 24> BONE_NAMES;

// Body proportions. Positions are metres, y up, the character facing +z with its left at +x.
struct BodyType {
    bool female = false;
    float height = 1.0f;     // overall scale
    float shoulders = 1.0f;  // lateral scale of the chest and shoulders
    float hips = 1.0f;       // lateral scale of the hips
    float waist = 1.0f;
    float bust = 0.0f;   // forward bulge of the chest
    float build = 1.0f;  // limb thickness
};
BodyType body_type(bool female);

struct Rig {
    std::vector<std::string> names;
    std::vector<int> parents;
    std::vector<glm::vec3> heads;  // global rest position of each bone
    std::vector<glm::vec3> tails;  // end of each bone's segment (child joint or extension)
    int find(const std::string& name) const;
};
Rig make_rig(const BodyType& body);

// Candidate bones for a weight query, each with a distance factor (larger = weaker pull).
struct BoneCandidate {
    std::string name;
    float factor = 1.0f;
};

// Up to four influences of a point from the candidate bones, normalised to sum to one.
struct Influence {
    std::array<uint16_t, 4> joints{};
    std::array<float, 4> weights{};
};
Influence weigh(const Rig& rig, const glm::vec3& p, const std::vector<BoneCandidate>& bones);

}  // namespace vel::chargen
