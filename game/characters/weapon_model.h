#pragma once
// The weapon models held in the hands: "weapons/<id>.ktm" in the packaged resources, in the
// animator's weapon frame (-Z toward the muzzle, +Y up, metres). Each is read once per process;
// surfaces take a material by their role ("metal", "black", "wood"; others a dark grey).
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "engine/render/mesh.h"
#include "game/world/model_format.h"

namespace vel {

struct WeaponModel {
    MeshRef mesh;
    glm::vec3 muzzle{0.0f};  // the barrel's tip, in the weapon frame
};
using WeaponModelRef = std::shared_ptr<const WeaponModel>;

// The model for a weapon id; null for "fist", and for a file that is missing or does not read
// (named once in the log; the hands then hold nothing).
WeaponModelRef weapon_model(const std::string& id);

// The model of this data: none without a drawable surface. The muzzle is the middle of the
// vertices lying furthest along -Z.
std::optional<WeaponModel> weapon_model_from(const world::ModelData& data);

// A small star of light, drawn at the muzzle while a shot flashes.
MeshRef muzzle_flash_mesh();

}  // namespace vel
