#pragma once
// Procedural character meshes: the body lofted from elliptical cross-sections along the rig,
// five head shapes with their face features, hair styles, garments as inflated shells of the
// body regions and tattoo overlays. Every part is one skinned surface named by its part name.
#include <string>
#include <vector>

#include "engine/anim/skin_mesh.h"
#include "tools/chargen/content.h"
#include "tools/chargen/rig.h"

namespace vel::chargen {

struct ModelParts {
    Rig rig;
    ModelMesh mesh;  // one surface per part, in the order of `parts`
    std::vector<std::string> parts;
    std::vector<std::string> hairs;  // hair part names by style, 1-based style = index + 1
};

ModelParts build_model(const ModelSpec& spec, bool reduced);

// Part names of the face classes, one per head shape (1-based h).
std::string head_part(int h);
std::string feature_part(const std::string& cls, int h);
std::string body_part(const std::string& cls);

}  // namespace vel::chargen
