#pragma once
// Builds a glTF binary (.glb) from plain values: nodes with rest transforms, meshes whose
// surfaces become primitives with one named material each, skins, and animations. Used by the
// content generators and by tests to make small models. Output depends only on what was added,
// so equal input gives equal bytes. Single-threaded value type.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/anim_track.h"
#include "engine/anim/skeleton.h"
#include "engine/anim/skin_mesh.h"

namespace vel {

class GlbWriter {
  public:
    // Adds a node under parent (-1 for a scene root); returns its index, or -1 when the parent
    // is not an earlier node.
    int add_node(std::string name, int parent, const BoneTransform& rest = {});
    // Adds a mesh; surfaces become triangle primitives, their names material names (materials
    // are shared by name). Surfaces with influences write JOINTS_0/WEIGHTS_0 (and _1 for 8).
    int add_mesh(const ModelMesh& mesh);
    // Joints are node indices; inverse binds are one per joint (missing ones are identity).
    int add_skin(std::string name, std::vector<int> joints, std::vector<glm::mat4> inverse_binds);
    void set_node_mesh(int node, int mesh, int skin = -1);
    // Tracks name their node by `node` (a writer node index); others are skipped.
    void add_animation(const Animation& animation);

    std::vector<uint8_t> finish() const;

  private:
    struct NodeRec {
        std::string name;
        int parent;
        BoneTransform rest;
        int mesh = -1, skin = -1;
    };
    struct SkinRec {
        std::string name;
        std::vector<int> joints;
        std::vector<glm::mat4> ibm;
    };
    std::vector<NodeRec> nodes_;
    std::vector<ModelMesh> meshes_;
    std::vector<SkinRec> skins_;
    std::vector<Animation> animations_;
};

}  // namespace vel
