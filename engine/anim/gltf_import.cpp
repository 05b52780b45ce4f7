// glTF binary import into a SceneTemplate. tinygltf parses the container and JSON; every
// accessor, index and reference is checked here before use, because the parser leaves most of
// that to its callers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include <tiny_gltf.h>
#include <glm/gtc/type_ptr.hpp>

#include "engine/anim/scene_template.h"

namespace vel {

namespace {

// External files are never read: a model names only what its own binary carries.
bool no_file_exists(const std::string&, void*) {
    return false;
}
// Returns the path as it came, without expanding variables or home directories.
std::string keep_path(const std::string& p, void*) {
    return p;
}
// Adds the refused path to the parser's error text, when there is one, so the message can name the
// file that was asked for.
bool no_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    if (err) *err += "external file refused: " + path;
    return false;
}
bool no_write(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}
// Reports success without decoding, because the template holds no images and a failure here would
// stop the whole load.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                const unsigned char*, int, void*) {
    return true;
}

// Typed access to the model's accessors. It holds a reference, so the model must outlive it, and
// it keeps the error text that build hands on when a read fails.
struct Reader {
    const tinygltf::Model& m;
    std::string err;

    // Keeps the first message, which lies closest to the cause, and returns false so that a check
    // can fail and return in one statement.
    bool fail(std::string text) {
        if (err.empty()) err = std::move(text);
        return false;
    }

    // Locates accessor data: base pointer, element stride and count, after checking that every
    // element lies inside its buffer view and the view inside its buffer.
    bool locate(int index, int want_type, const uint8_t*& base, size_t& stride, size_t& count,
                int& comp_type) {
        if (index < 0 || size_t(index) >= m.accessors.size()) return fail("bad accessor index");
        const auto& a = m.accessors[index];
        if (a.sparse.isSparse) return fail("sparse accessors are not supported");
        // A negative want_type accepts an accessor of any type.
        if (want_type >= 0 && a.type != want_type) return fail("accessor of the wrong type");
        int comps = tinygltf::GetNumComponentsInType(uint32_t(a.type));
        int csize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
        if (comps <= 0 || csize <= 0) return fail("accessor of unknown layout");
        count = a.count;
        comp_type = a.componentType;
        size_t elem = size_t(comps) * size_t(csize);
        // An empty accessor needs no buffer view. The null base is not read, as the loop in
        // components then runs zero times.
        if (count == 0) {
            base = nullptr;
            stride = elem;
            return true;
        }
        if (a.bufferView < 0 || size_t(a.bufferView) >= m.bufferViews.size())
            return fail("accessor without data");
        const auto& v = m.bufferViews[a.bufferView];
        if (v.buffer < 0 || size_t(v.buffer) >= m.buffers.size()) return fail("bad buffer index");
        const auto& buf = m.buffers[v.buffer].data;
        // The length is compared with what remains after the offset, because adding offset and
        // length could wrap around and pass.
        if (v.byteOffset > buf.size() || v.byteLength > buf.size() - v.byteOffset)
            return fail("buffer view past the end of its buffer");
        // A stride of 0 in the file means tightly packed elements.
        stride = v.byteStride ? v.byteStride : elem;
        if (stride < elem) return fail("accessor stride below its element size");
        if (a.byteOffset > v.byteLength) return fail("accessor past the end of its view");
        size_t room = v.byteLength - a.byteOffset;
        // The division keeps the product below from overflowing. The last element needs just its
        // own size, not a full stride: 3 elements of 12 bytes at stride 32 take 2 * 32 + 12 = 76
        // bytes, so interleaved data may end there.
        if (count > SIZE_MAX / stride || (count - 1) * stride + elem > room)
            return fail("accessor past the end of its view");
        base = buf.data() + v.byteOffset + a.byteOffset;
        return true;
    }

    // Reads `comps` components per element through `convert(component_type, bytes, value)`,
    // which returns false (having called fail) for a component type or value it refuses.
    template <class T, class Convert>
    bool components(int index, int want_type, int comps, std::vector<T>& out, Convert convert) {
        const uint8_t* base;
        size_t stride, count;
        int ct;
        if (!locate(index, want_type, base, stride, count, ct)) return false;
        const size_t csize = size_t(tinygltf::GetComponentSizeInBytes(uint32_t(ct)));
        // Memory is reserved after locate has confirmed that the elements exist in the buffer, so
        // a false count in the file cannot ask for a huge allocation.
        out.resize(count * size_t(comps));
        for (size_t i = 0; i < count; i++) {
            const uint8_t* e = base + i * stride;
            for (int c = 0; c < comps; c++) {
                T v{};
                // Components are packed inside an element, so the offset uses the component size.
                // The caller's comps must match want_type, or the read would leave the element.
                if (!convert(ct, e + c * csize, v)) return false;
                out[i * comps + c] = v;
            }
        }
        return true;
    }

    // Copies the bytes instead of casting the pointer, since accessor data can start at an offset
    // that is not aligned for U.
    template <class U>
    static U load(const uint8_t* p) {
        U v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    // Reads `comps` components per element as floats (normalised integers scaled to 0..1 or
    // -1..1 as the format says).
    bool floats(int index, int want_type, int comps, std::vector<float>& out) {
        return components(index, want_type, comps, out, [&](int ct, const uint8_t* p, float& f) {
            switch (ct) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT:
                    f = load<float>(p);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    f = p[0] / 255.0f;
                    break;
                case TINYGLTF_COMPONENT_TYPE_BYTE:
                    // The signed range has one more negative value: -128 / 127 is about -1.008, so
                    // it is clamped to -1. The signed short case below does the same.
                    f = std::max(int8_t(p[0]) / 127.0f, -1.0f);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
                    f = load<uint16_t>(p) / 65535.0f;
                    break;
                case TINYGLTF_COMPONENT_TYPE_SHORT:
                    f = std::max(load<int16_t>(p) / 32767.0f, -1.0f);
                    break;
                default:
                    return fail("float accessor of an unsupported component type");
            }
            // Refusing NaN and infinity here also protects later tests: a NaN key time would pass
            // the check for times going backwards, since comparisons with it are false.
            return std::isfinite(f) || fail("non-finite value in accessor");
        });
    }

    // Reads unsigned integers (bytes, shorts or ints), `comps` per element.
    bool uints(int index, int want_type, int comps, std::vector<uint32_t>& out) {
        // Values are taken as they are, without normalising. Signed and float types end in the
        // default case and fail.
        return components(index, want_type, comps, out, [&](int ct, const uint8_t* p, uint32_t& u) {
            switch (ct) {
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    u = p[0];
                    return true;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
                    u = load<uint16_t>(p);
                    return true;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
                    u = load<uint32_t>(p);
                    return true;
                default:
                    return fail("integer accessor of an unsupported component type");
            }
        });
    }
};

// Gives the local rest transform of a file node. A full matrix takes precedence over separate
// parts, and parts that are absent keep the defaults of BoneTransform.
BoneTransform node_rest(const tinygltf::Node& n) {
    BoneTransform t;
    if (n.matrix.size() == 16) {
        glm::mat4 m;
        // Both sides store matrices column by column, so the 16 numbers are copied straight
        // across.
        for (int i = 0; i < 16; i++)
            glm::value_ptr(m)[i] = float(n.matrix[i]);
        return BoneTransform::from_transform(Transform3D::from_mat4(m));
    }
    if (n.translation.size() == 3)
        t.position = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
    if (n.rotation.size() == 4) {
        // The file stores w last, but the glm constructor takes it first.
        glm::quat q(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]),
                    float(n.rotation[2]));
        float len = glm::length(q);
        // A rotation of zero or non-finite length is ignored, as dividing by it would put NaN into
        // the node and those below it.
        if (len > 1e-12f && std::isfinite(len)) t.rotation = q / len;
    }
    if (n.scale.size() == 3) t.scale = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
    return t;
}

// Fills one surface from a primitive. Positions are read first because their count n is the
// measure for the other attributes and the limit for vertex indices.
bool read_surface(Reader& r, const tinygltf::Primitive& p, MeshSurface& s) {
    auto attr = [&](const char* name) {
        auto it = p.attributes.find(name);
        return it == p.attributes.end() ? -1 : it->second;
    };
    int pos = attr("POSITION");
    if (pos < 0) return r.fail("primitive without positions");
    // Scratch buffer shared by the attribute reads below; each read resizes and overwrites it, so
    // its content must be copied out before the next one.
    std::vector<float> f;
    if (!r.floats(pos, TINYGLTF_TYPE_VEC3, 3, f)) return false;
    size_t n = f.size() / 3;
    s.positions.resize(n);
    std::memcpy(s.positions.data(), f.data(), f.size() * sizeof(float));
    // A missing attribute counts as success and leaves the destination empty, while one that is
    // present must have exactly n entries.
    auto optional = [&](const char* name, int type, int comps, auto& dst) {
        int a = attr(name);
        if (a < 0) return true;
        if (!r.floats(a, type, comps, f)) return false;
        if (f.size() != n * comps) return r.fail(std::string(name) + " count differs");
        dst.resize(n);
        std::memcpy(dst.data(), f.data(), f.size() * sizeof(float));
        return true;
    };
    if (!optional("NORMAL", TINYGLTF_TYPE_VEC3, 3, s.normals)) return false;
    if (!optional("TANGENT", TINYGLTF_TYPE_VEC4, 4, s.tangents)) return false;
    if (!optional("TEXCOORD_0", TINYGLTF_TYPE_VEC2, 2, s.uvs)) return false;

    // Skin influences: JOINTS_0/WEIGHTS_0, plus JOINTS_1/WEIGHTS_1 for eight per vertex.
    int sets = attr("JOINTS_0") >= 0 && attr("WEIGHTS_0") >= 0 ? 1 : 0;
    // The second set counts just when the first is complete, so influences per vertex are 0, 4 or
    // 8.
    if (sets && attr("JOINTS_1") >= 0 && attr("WEIGHTS_1") >= 0) sets = 2;
    if (sets) {
        s.influences = 4 * sets;
        s.joints.assign(n * s.influences, 0);
        s.weights.assign(n * s.influences, 0.0f);
        std::vector<uint32_t> j;
        for (int set = 0; set < sets; set++) {
            std::string suffix = std::to_string(set);
            if (!r.uints(attr(("JOINTS_" + suffix).c_str()), TINYGLTF_TYPE_VEC4, 4, j) ||
                !r.floats(attr(("WEIGHTS_" + suffix).c_str()), TINYGLTF_TYPE_VEC4, 4, f))
                return false;
            if (j.size() != n * 4 || f.size() != n * 4) return r.fail("skin data count differs");
            for (size_t v = 0; v < n; v++) {
                for (int c = 0; c < 4; c++) {
                    // Joints are stored in 16 bits; 65536 would turn into joint 0 and bind the
                    // vertex to the wrong bone.
                    if (j[v * 4 + c] > 0xFFFF) return r.fail("joint index out of range");
                    // All influences of a vertex lie together: vertex 1 with 8 influences, set 1
                    // and c = 0 goes to index 8 + 4 = 12.
                    s.joints[v * s.influences + set * 4 + c] = uint16_t(j[v * 4 + c]);
                    s.weights[v * s.influences + set * 4 + c] = f[v * 4 + c];
                }
            }
        }
    }

    if (p.indices >= 0) {
        std::vector<uint32_t> idx;
        if (!r.uints(p.indices, TINYGLTF_TYPE_SCALAR, 1, idx)) return false;
        // Indices are compared with the vertex count here, once, so that users of the surface need
        // not repeat it.
        for (uint32_t i : idx) {
            if (i >= n) return r.fail("vertex index out of range");
        }
        s.indices = std::move(idx);
    } else {
        // Without an index list the vertices are used in their stored order, written out as 0, 1,
        // 2 and so on, so a surface always has indices.
        s.indices.resize(n);
        for (size_t i = 0; i < n; i++)
            s.indices[i] = uint32_t(i);
    }
    // Cuts an incomplete last triangle: 8 indices become 6.
    s.indices.resize(s.indices.size() / 3 * 3);
    // A missing or unknown material is not an error; the surface keeps its default name and
    // colour.
    if (p.material >= 0 && size_t(p.material) < r.m.materials.size()) {
        const auto& mat = r.m.materials[p.material];
        s.name = mat.name;
        const auto& c = mat.pbrMetallicRoughness.baseColorFactor;
        if (c.size() == 4) s.base_color = {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
    }
    return true;
}

// Appends the track of one channel to out. It returns true without adding anything for a path it
// does not handle, and false after a failure. Nodes must already have their bones, as the lifting
// step and the track's bone index read them.
bool read_track(Reader& r, const tinygltf::Animation& a, const tinygltf::AnimationChannel& ch,
                const std::vector<int>& order_of, SceneTemplate& t, Animation& out) {
    Track tr;
    if (ch.target_path == "translation")
        tr.path = TrackPath::Translation;
    else if (ch.target_path == "rotation")
        tr.path = TrackPath::Rotation;
    else if (ch.target_path == "scale")
        tr.path = TrackPath::Scale;
    else
        return true;  // morph weights and extensions are not animated here
    // order_of translates file node indices into template indices, with -1 for nodes the scene
    // does not reach.
    if (ch.target_node < 0 || size_t(ch.target_node) >= order_of.size() ||
        order_of[ch.target_node] < 0)
        return r.fail("animation channel targets no node of the scene");
    if (ch.sampler < 0 || size_t(ch.sampler) >= a.samplers.size())
        return r.fail("animation channel without sampler");
    const auto& sm = a.samplers[ch.sampler];
    if (sm.interpolation == "STEP")
        tr.interpolation = Interpolation::Step;
    else if (sm.interpolation == "CUBICSPLINE")
        tr.interpolation = Interpolation::CubicSpline;
    else
        tr.interpolation = Interpolation::Linear;
    if (!r.floats(sm.input, TINYGLTF_TYPE_SCALAR, 1, tr.times)) return false;
    // Equal neighbours are allowed, but a decrease is not, because sampling finds its key with a
    // binary search.
    for (size_t i = 1; i < tr.times.size(); i++) {
        if (tr.times[i] < tr.times[i - 1]) return r.fail("animation key times go backwards");
    }
    int comps = tr.path == TrackPath::Rotation ? 4 : 3;
    std::vector<float> f;
    if (!r.floats(sm.output, comps == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, comps, f))
        return false;
    size_t n = f.size() / comps;
    tr.values.resize(n);
    for (size_t i = 0; i < n; i++) {
        // Translation and scale fill three components, and the fourth stays 0.
        glm::vec4 v(0.0f);
        for (int c = 0; c < comps; c++)
            v[c] = f[i * comps + c];
        tr.values[i] = v;
    }
    // With cubic interpolation 5 keys need 15 values; otherwise 5. Sampling a track that fails
    // this would return its fallback value.
    if (!tr.consistent()) return r.fail("animation key and value counts differ");
    int node = order_of[ch.target_node];
    // A root bone under non-joint nodes (an armature with its own rotation or scale) has its
    // rest lifted into model space; lift its keys the same way so rest and pose agree.
    const TemplateNode& tn = t.nodes[node];
    // This picks bones without a parent bone whose node does have a parent, the same case in which
    // build replaces the rest by the global one.
    if (tn.bone >= 0 && t.skeleton.bone_parent(tn.bone) < 0 && tn.parent >= 0) {
        Transform3D a = t.node_global_rest(tn.parent);
        BoneTransform parts = BoneTransform::from_transform(a);
        bool cubic = tr.interpolation == Interpolation::CubicSpline;
        for (size_t i = 0; i < tr.values.size(); i++) {
            // Cubic values come as in-tangent, value, out-tangent, so of indices 0 to 5 just 1 and
            // 4 are values.
            bool tangent = cubic && i % 3 != 1;
            glm::vec4& v = tr.values[i];
            if (tr.path == TrackPath::Translation) {
                // A tangent is a rate of change, so it is rotated and scaled but must not receive
                // the parent's offset.
                glm::vec3 p = tangent ? a.xform_dir(glm::vec3(v)) : a.xform(glm::vec3(v));
                v = glm::vec4(p, 0.0f);
            } else if (tr.path == TrackPath::Rotation) {
                // Multiplying by a fixed rotation is linear in the components, so the same product
                // suits both values and tangents.
                v = vec4_from_quat(parts.rotation * quat_from_vec4(v));
            } else {
                // Absolute factors are used, so a negative scale in the parent does not flip the
                // sign of the keys.
                v = glm::vec4(glm::vec3(v) * glm::abs(parts.scale), 0.0f);
            }
        }
    }
    tr.node = node;
    tr.target = t.nodes[node].name;
    tr.bone = t.nodes[node].bone;
    // The length grows to the latest last key among the tracks read so far.
    if (!tr.times.empty()) out.length = std::max(out.length, tr.times.back());
    out.tracks.push_back(std::move(tr));
    return true;
}

// Builds the template in passes that depend on each other: node tree, bones, skins, meshes, links
// from nodes to both, and animations last. A failure returns null with the reason in err, and the
// partly built template is discarded.
std::shared_ptr<const SceneTemplate> build(const tinygltf::Model& m, std::string& err) {
    Reader r{m, {}};
    auto t = std::make_shared<SceneTemplate>();
    size_t count = m.nodes.size();

    // Hierarchy: every child index checked, one parent per node, no cycles.
    std::vector<int> parent(count, -1);
    for (size_t i = 0; i < count; i++) {
        for (int c : m.nodes[i].children) {
            // A node that is already a child elsewhere is refused. Two nodes that name each other
            // pass this test, but no root leads to them, so they stay out of the template.
            if (c < 0 || size_t(c) >= count || size_t(c) == i || parent[c] != -1) {
                err = "bad node hierarchy";
                return nullptr;
            }
            parent[c] = int(i);
        }
    }
    std::vector<int> roots;
    // Without a default scene the first one is used. If the file lacks that scene, the nodes
    // without a parent become the roots.
    int scene = m.defaultScene >= 0 ? m.defaultScene : 0;
    if (size_t(scene) < m.scenes.size()) {
        for (int n : m.scenes[scene].nodes) {
            if (n < 0 || size_t(n) >= count || parent[n] != -1) {
                err = "bad scene root";
                return nullptr;
            }
            roots.push_back(n);
        }
    } else {
        for (size_t i = 0; i < count; i++) {
            if (parent[i] < 0) roots.push_back(int(i));
        }
    }
    std::vector<int> order_of(count, -1);
    std::vector<std::pair<int, int>> stack;  // (file node, template parent)
    // Pushed in reverse because the stack hands out the last entry first; roots, and children
    // below, are then visited in file order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({*it, -1});
    while (!stack.empty()) {
        auto [fi, tp] = stack.back();
        stack.pop_back();
        if (order_of[fi] >= 0) {  // a repeated root or a cycle back into the tree
            err = "bad node hierarchy";
            return nullptr;
        }
        // Numbering nodes in visiting order places each parent before its children, which the bone
        // pass depends on.
        int ti = int(t->nodes.size());
        order_of[fi] = ti;
        TemplateNode node;
        node.name = m.nodes[fi].name;
        node.parent = tp;
        node.rest = node_rest(m.nodes[fi]);
        t->nodes.push_back(std::move(node));
        if (tp >= 0) t->nodes[tp].children.push_back(ti);
        const auto& ch = m.nodes[fi].children;
        for (auto c = ch.rbegin(); c != ch.rend(); ++c)
            stack.push_back({*c, ti});
    }

    // Skeleton: joint nodes, and nodes that lie between two joints, in depth-first order.
    std::vector<char> is_bone(t->nodes.size(), 0);
    for (const auto& sk : m.skins) {
        for (int j : sk.joints) {
            // A joint must be reachable from the scene roots, since it would otherwise have no
            // template node to become a bone.
            if (j < 0 || size_t(j) >= count || order_of[j] < 0) {
                err = "skin joint outside the scene";
                return nullptr;
            }
            is_bone[order_of[j]] = 1;
        }
    }
    // Walks up from each joint and marks the nodes in between if another joint is met. With joint
    // A, plain node B and joint C in a line, C marks B. Nodes above the topmost joint stay
    // unmarked, because that walk ends at the root without meeting one.
    for (size_t i = 0; i < t->nodes.size(); i++) {
        if (!is_bone[i]) continue;
        std::vector<int> path;
        for (int p = t->nodes[i].parent; p >= 0; p = t->nodes[p].parent) {
            if (is_bone[p]) {
                for (int q : path)
                    is_bone[q] = 1;
                break;
            }
            path.push_back(p);
        }
    }
    for (size_t i = 0; i < t->nodes.size(); i++) {
        if (!is_bone[i]) continue;
        auto& node = t->nodes[i];
        // The parent comes earlier in the list, so its bone index is already set if it has one.
        int bp = node.parent >= 0 ? t->nodes[node.parent].bone : -1;
        BoneTransform rest = node.rest;
        // Plain nodes above a root bone are not part of the skeleton, so their transforms are
        // folded into the rest of that bone; otherwise it would lose their offset, rotation and
        // scale.
        if (bp < 0 && node.parent >= 0)
            rest = BoneTransform::from_transform(t->node_global_rest(int(i)));
        node.bone = t->skeleton.add_bone(node.name, bp, rest);
    }

    for (const auto& sk : m.skins) {
        SkinBinding b;
        b.name = sk.name;
        // Keeps the order of the skin's joint list, because the joint numbers stored in vertices
        // are positions in this list and not bone indices.
        for (int j : sk.joints)
            b.bones.push_back(t->nodes[order_of[j]].bone);
        // Identity is the format's default for a skin without inverse bind matrices.
        b.inverse_binds.assign(b.bones.size(), glm::mat4(1.0f));
        if (sk.inverseBindMatrices >= 0) {
            std::vector<float> f;
            if (!r.floats(sk.inverseBindMatrices, TINYGLTF_TYPE_MAT4, 16, f)) {
                err = r.err;
                return nullptr;
            }
            // Surplus matrices are accepted and ignored; too few would make the copy below read
            // past the end.
            if (f.size() < b.bones.size() * 16) {
                err = "too few inverse bind matrices";
                return nullptr;
            }
            for (size_t j = 0; j < b.bones.size(); j++)
                std::memcpy(glm::value_ptr(b.inverse_binds[j]), f.data() + j * 16, 64);
        }
        t->skins.push_back(std::move(b));
    }

    for (const auto& mm : m.meshes) {
        auto mesh = std::make_shared<ModelMesh>();
        mesh->name = mm.name;
        for (const auto& p : mm.primitives) {
            // Lines, points, strips and fans are skipped. A mode of -1 is the parser's mark for
            // unset, which means triangles.
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;
            MeshSurface s;
            s.owner = mm.name;
            if (!read_surface(r, p, s)) {
                err = r.err;
                return nullptr;
            }
            mesh->surfaces.push_back(std::move(s));
        }
        // The mesh is added even if no surface was kept, so template mesh indices stay equal to
        // those in the file.
        t->meshes.push_back(std::move(mesh));
    }
    // Links wait until meshes and skins are loaded, so their indices can be checked against the
    // real lists. Nodes outside the scene are passed over.
    for (size_t fi = 0; fi < count; fi++) {
        int ti = order_of[fi];
        if (ti < 0) continue;
        const auto& n = m.nodes[fi];
        auto& node = t->nodes[ti];
        if (n.mesh >= 0) {
            if (size_t(n.mesh) >= t->meshes.size()) {
                err = "node names a missing mesh";
                return nullptr;
            }
            node.mesh = n.mesh;
        }
        // A skin on a node without a mesh is ignored.
        if (n.skin >= 0 && node.mesh >= 0) {
            if (size_t(n.skin) >= t->skins.size()) {
                err = "node names a missing skin";
                return nullptr;
            }
            size_t joints = t->skins[n.skin].bones.size();
            for (const auto& s : t->meshes[node.mesh]->surfaces) {
                for (size_t k = 0; k < s.joints.size(); k++) {
                    // Whether a joint number fits is known only once a mesh meets its skin. Slots
                    // with weight 0 may hold any number, as they add nothing to the vertex.
                    if (s.joints[k] >= joints && s.weights[k] != 0.0f) {
                        err = "vertex joint outside its skin";
                        return nullptr;
                    }
                }
            }
            node.skin = n.skin;
        }
    }
    // Surfaces of unnamed meshes take their node's name as owner.
    for (auto& node : t->nodes) {
        // The mesh name itself stays empty, so if several nodes share the mesh, the last of them
        // in template order gives the owner.
        if (node.mesh < 0 || !t->meshes[node.mesh]->name.empty()) continue;
        auto copy = std::make_shared<ModelMesh>(*t->meshes[node.mesh]);
        for (auto& s : copy->surfaces)
            s.owner = node.name;
        t->meshes[node.mesh] = std::move(copy);
    }

    for (const auto& a : m.animations) {
        Animation anim;
        anim.name = a.name;
        for (const auto& ch : a.channels) {
            if (!read_track(r, a, ch, order_of, *t, anim)) {
                err = r.err;
                return nullptr;
            }
        }
        t->animations.push_back(std::move(anim));
    }
    return t;
}

}  // namespace

// Names need not be unique; the first match in depth-first order is returned, or -1.
int SceneTemplate::find_node(std::string_view name) const {
    for (size_t i = 0; i < nodes.size(); i++) {
        if (nodes[i].name == name) return int(i);
    }
    return -1;
}

const Animation* SceneTemplate::find_animation(std::string_view name) const {
    for (const auto& a : animations) {
        if (a.name == name) return &a;
    }
    return nullptr;
}

// Returns the first node in depth-first order that carries a mesh, or -1 when none does.
int SceneTemplate::first_mesh_node() const {
    for (size_t i = 0; i < nodes.size(); i++) {
        if (nodes[i].mesh >= 0) return int(i);
    }
    return -1;
}

Transform3D SceneTemplate::node_global_rest(int node) const {
    Transform3D g;
    // Goes from the node up to its root and puts each ancestor on the left, giving root * ... *
    // parent * node. A negative index takes no step and returns the starting transform.
    for (int n = node; n >= 0 && size_t(n) < nodes.size(); n = nodes[n].parent)
        g = nodes[n].rest.to_transform() * g;
    return g;
}

std::vector<glm::mat4> SceneInstance::palette(const MeshHolder& holder) const {
    // An empty palette means the holder is not skinned or the instance has no template.
    if (!source || holder.skin < 0 || size_t(holder.skin) >= source->skins.size()) return {};
    return skin_palette(skeleton, source->skins[holder.skin]);
}

Transform3D SceneInstance::node_global(int node) const {
    if (!source || node < 0 || size_t(node) >= source->nodes.size()) return {};
    // Bones answer with their current pose from this instance's skeleton; other nodes have no pose
    // and give their rest from the template.
    int bone = source->nodes[size_t(node)].bone;
    return bone >= 0 ? skeleton.bone_global_pose(bone) : source->node_global_rest(node);
}

// Makes an instance that keeps the template alive through shared ownership but has its own
// skeleton, so posing one does not move another. A null template gives an empty instance.
SceneInstance instantiate(const std::shared_ptr<const SceneTemplate>& tpl) {
    SceneInstance inst;
    if (!tpl) return inst;
    inst.source = tpl;
    inst.skeleton = tpl->skeleton;
    inst.skeleton.reset_pose();
    for (size_t i = 0; i < tpl->nodes.size(); i++) {
        const auto& n = tpl->nodes[i];
        // Each node with a mesh gets its own holder, so a mesh used by two nodes appears twice,
        // each time with that node's index and skin.
        if (n.mesh >= 0) inst.mesh_holders.push_back({int(i), tpl->meshes[n.mesh], n.skin});
    }
    return inst;
}

// Returns the finished template or null. The error string may be null, and it is written just on
// failure, so a caller's text survives a success.
std::shared_ptr<const SceneTemplate> import_glb(std::span<const uint8_t> bytes,
                                                std::string* error) {
    std::string err, warn;
    std::shared_ptr<const SceneTemplate> out;
    // The parser takes the length as unsigned int, and a larger size would be cut short by the
    // cast below.
    if (bytes.size() > UINT_MAX) {
        err = "file too large";
    } else {
        try {
            tinygltf::TinyGLTF loader;
            tinygltf::FsCallbacks fs{no_file_exists, keep_path, no_read, no_write, nullptr};
            // The callbacks must be in place before loading starts, since the parser calls them
            // while it reads.
            loader.SetFsCallbacks(fs);
            loader.SetImageLoader(skip_image, nullptr);
            tinygltf::Model model;
            if (loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                            unsigned(bytes.size()), "")) {
                // Clears any text the parser left despite succeeding, so that a later message
                // comes from build alone.
                err.clear();
                out = build(model, err);
            } else if (err.empty()) {
                err = "not a glTF binary";
            }
        } catch (...) {
            // Exceptions from parsing or building end here as an ordinary failure, and callers
            // need no handler of their own.
            err = "malformed glTF binary";
            out = nullptr;
        }
    }
    if (!out && error) *error = err.empty() ? "malformed glTF binary" : err;
    return out;
}

std::shared_ptr<const SceneTemplate> import_glb_file(const std::string& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    return import_glb(bytes, error);
}

}  // namespace vel
