#pragma once
// A model read from a glTF binary, kept as a reusable template: the node hierarchy with names
// and rest transforms, meshes (one surface per primitive), skin bindings, one skeleton made of
// every joint node, and the animations. Instantiate it any number of times; instances share the
// template's mesh data and own their skeleton pose.
//
// Import never throws and never reads past what the file holds: a malformed, truncated or
// inconsistent file gives nullptr and an error text. External files named by the model (buffer
// or image URIs) are never opened: only the GLB's own binary chunk and data: URIs are used, and
// embedded images are not decoded (textures come from their own files).
// Import may run on any thread; the result is immutable and can be shared.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_track.h"
#include "engine/anim/skeleton.h"
#include "engine/anim/skin_mesh.h"

namespace vel {

struct TemplateNode {
    std::string name;
    int parent = -1;  // index into the template's nodes, -1 for a scene root
    std::vector<int> children;
    BoneTransform rest;  // relative to the parent
    int mesh = -1;       // index into meshes, -1 when the node holds none
    int skin = -1;       // index into skins, -1 when the mesh is not skinned
    int bone = -1;       // index of the node's bone in the skeleton, -1 when not a joint
};

struct SceneInstance;

struct SceneTemplate {
    // Depth-first order from the scene roots: parents always come before their children, and
    // the first mesh node in this list is the first mesh holder found depth-first.
    std::vector<TemplateNode> nodes;
    std::vector<std::shared_ptr<const ModelMesh>> meshes;
    std::vector<SkinBinding> skins;
    // Every joint node of every skin (and nodes lying between joints), parents first. A root
    // bone's rest is its node's global rest transform, so the skeleton's space is the model's.
    Skeleton skeleton;
    // Track values are local to the animated node's parent, except for root bones under
    // non-joint nodes, whose keys are lifted into model space like their rests.
    std::vector<Animation> animations;

    int find_node(std::string_view name) const;
    const Animation* find_animation(std::string_view name) const;
    int first_mesh_node() const;
    // Global rest transform of a node.
    Transform3D node_global_rest(int node) const;
};

// One placed copy of a template: its own skeleton pose, and the mesh holders in depth-first
// order. Owned by whoever instantiated it.
struct SceneInstance {
    struct MeshHolder {
        int node = -1;
        std::shared_ptr<const ModelMesh> mesh;  // replaceable, e.g. by a dressed mesh
        int skin = -1;
    };
    std::shared_ptr<const SceneTemplate> source;
    Skeleton skeleton;
    std::vector<MeshHolder> mesh_holders;

    bool has_skeleton() const { return skeleton.bone_count() > 0; }
    // Model-space transform of a node: its bone's pose for joints, else its rest.
    Transform3D node_global(int node) const;
    // Bone palette of a holder's skin for the current pose; empty when it is not skinned.
    std::vector<glm::mat4> palette(const MeshHolder& holder) const;
};

SceneInstance instantiate(const std::shared_ptr<const SceneTemplate>& tpl);

std::shared_ptr<const SceneTemplate> import_glb(std::span<const uint8_t> bytes,
                                                std::string* error = nullptr);
std::shared_ptr<const SceneTemplate> import_glb_file(const std::string& path,
                                                     std::string* error = nullptr);

}  // namespace vel
