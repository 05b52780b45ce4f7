/*
 * Collects nodes, meshes, skins and animations as plain records and turns them into one .glb byte
 * array. The add methods store what they are given and return its index, which later calls use to
 * refer to it. All encoding happens in finish, where a local packer appends raw data to one binary
 * block and describes it with buffer views and accessors, while the JSON refers to that data by
 * accessor index. The JSON text and the binary block are then padded and framed as the two chunks
 * of the file. Since finish changes no member, it can be called again after more has been added.
 */
#include "engine/anim/glb_writer.h"

#include <cstring>
#include <map>

#include "engine/core/json.h"

namespace vel {

namespace {

// Component type codes of the glTF format, written into each accessor.
constexpr int FLOAT = 5126, USHORT = 5123, UINT = 5125;

// Grows the binary block together with its views and accessors. Each add creates one view and one
// accessor, so the two arrays stay the same length and share their indices.
struct Packer {
    std::vector<uint8_t> bin;
    Json views = Json::array();
    Json accessors = Json::array();

    // Appends one data block and returns its accessor index. The count is in elements, not bytes
    // or components, and a target of 0 leaves the field out, as for animation data and matrices.
    int add(const void* data, size_t bytes, int component, size_t count, const char* type,
            int target = 0) {
        // Starts each view on a 4-byte boundary, which covers the widest component used here:
        // after 6 bytes, two zeros are added and the next view begins at 8.
        while (bin.size() % 4)
            bin.push_back(0);
        Json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}};
        if (target) view["target"] = target;
        const auto* p = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), p, p + bytes);
        views.push_back(view);
        Json acc = {{"bufferView", views.size() - 1},
                    {"componentType", component},
                    {"count", count},
                    {"type", type}};
        accessors.push_back(acc);
        return int(accessors.size() - 1);
    }
    template <class T>
    int floats(const std::vector<T>& v, const char* type, int target = 0) {
        // The count is the number of T values. That is right for vectors of vec2, vec3 or vec4,
        // but a flat float vector counts single floats, so such callers correct the accessor
        // afterwards.
        return add(v.data(), v.size() * sizeof(T), FLOAT, v.size(), type, target);
    }
};

Json vec_json(const float* v, int n) {
    Json a = Json::array();
    for (int i = 0; i < n; i++)
        a.push_back(v[i]);
    return a;
}

}  // namespace

int GlbWriter::add_node(std::string name, int parent, const BoneTransform& rest) {
    // Accepting just earlier nodes as parents rules out cycles and lets finish use the parent as
    // an index unchecked.
    if (parent < -1 || parent >= int(nodes_.size())) return -1;
    nodes_.push_back({std::move(name), parent, rest});
    return int(nodes_.size() - 1);
}

int GlbWriter::add_mesh(const ModelMesh& mesh) {
    meshes_.push_back(mesh);
    return int(meshes_.size() - 1);
}

int GlbWriter::add_skin(std::string name, std::vector<int> joints,
                        std::vector<glm::mat4> inverse_binds) {
    // Fits the list to the joints in both directions: missing matrices become identity and surplus
    // ones are dropped.
    inverse_binds.resize(joints.size(), glm::mat4(1.0f));
    skins_.push_back({std::move(name), std::move(joints), std::move(inverse_binds)});
    return int(skins_.size() - 1);
}

void GlbWriter::set_node_mesh(int node, int mesh, int skin) {
    // An unknown node is ignored. Negative mesh or skin values mean none, as finish leaves them
    // out of the JSON.
    if (node < 0 || node >= int(nodes_.size())) return;
    nodes_[node].mesh = mesh;
    nodes_[node].skin = skin;
}

void GlbWriter::add_animation(const Animation& animation) {
    animations_.push_back(animation);
}

std::vector<uint8_t> GlbWriter::finish() const {
    Packer pk;
    Json j;
    j["asset"] = {{"version", "2.0"}, {"generator", "velmora"}};
    j["scene"] = 0;
    Json roots = Json::array();
    Json nodes = Json::array();
    // Records store the parent, but glTF stores children, so the links are inverted first. Going
    // by index keeps siblings in the order they were added.
    std::vector<Json> children(nodes_.size(), Json::array());
    for (size_t i = 0; i < nodes_.size(); i++) {
        if (nodes_[i].parent < 0)
            roots.push_back(i);
        else
            children[nodes_[i].parent].push_back(i);
    }
    for (size_t i = 0; i < nodes_.size(); i++) {
        const auto& n = nodes_[i];
        Json o = {{"name", n.name}};
        // The format does not allow an empty children array, so leaves omit the key.
        if (!children[i].empty()) o["children"] = children[i];
        const auto& r = n.rest;
        // Parts equal to the format's defaults are left out; a reader fills in zero translation,
        // identity rotation and unit scale.
        if (r.position != glm::vec3(0.0f)) o["translation"] = vec_json(&r.position.x, 3);
        if (r.rotation != glm::quat(1, 0, 0, 0)) {
            // The file wants x, y, z, w, whereas the glm constructor above takes w first.
            float q[4] = {r.rotation.x, r.rotation.y, r.rotation.z, r.rotation.w};
            o["rotation"] = vec_json(q, 4);
        }
        if (r.scale != glm::vec3(1.0f)) o["scale"] = vec_json(&r.scale.x, 3);
        if (n.mesh >= 0) o["mesh"] = n.mesh;
        if (n.skin >= 0) o["skin"] = n.skin;
        nodes.push_back(o);
    }
    j["scenes"] = Json::array({{{"nodes", roots}}});
    j["nodes"] = nodes;

    // Maps a surface name to its material index. The first surface with a name defines the
    // material, so the base colour of later ones with that name is not written.
    std::map<std::string, int> material_of;
    Json materials = Json::array();
    Json meshes = Json::array();
    for (const auto& m : meshes_) {
        Json prims = Json::array();
        for (const auto& s : m.surfaces) {
            size_t n = s.positions.size();
            Json attrs;
            int pos = pk.floats(s.positions, "VEC3", 34962);
            glm::vec3 lo(0.0f), hi(0.0f);
            // The box starts at the first vertex, not at the origin: x values 2 and 5 must give a
            // minimum of 2, not 0. A surface without vertices keeps zeros.
            if (n) lo = hi = s.positions[0];
            for (const auto& p : s.positions) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            pk.accessors[pos]["min"] = vec_json(&lo.x, 3);
            pk.accessors[pos]["max"] = vec_json(&hi.x, 3);
            attrs["POSITION"] = pos;
            // Optional attributes are written when they have one entry per vertex, since all
            // attributes of a primitive must have the same count.
            if (s.normals.size() == n) attrs["NORMAL"] = pk.floats(s.normals, "VEC3", 34962);
            if (s.tangents.size() == n) attrs["TANGENT"] = pk.floats(s.tangents, "VEC4", 34962);
            if (s.uvs.size() == n) attrs["TEXCOORD_0"] = pk.floats(s.uvs, "VEC2", 34962);
            size_t k = size_t(s.influences);
            if ((k == 4 || k == 8) && s.joints.size() == n * k && s.weights.size() == n * k) {
                // The format holds four influences per attribute, so eight are split into two
                // sets. For vertex 2 with k = 8, set 1 and c = 3, the source index is 2 * 8 + 4 +
                // 3 = 23 and the target index is 11.
                for (size_t set = 0; set < k / 4; set++) {
                    std::vector<uint16_t> jv(n * 4);
                    std::vector<float> wv(n * 4);
                    for (size_t v = 0; v < n; v++) {
                        for (size_t c = 0; c < 4; c++) {
                            jv[v * 4 + c] = s.joints[v * k + set * 4 + c];
                            wv[v * 4 + c] = s.weights[v * k + set * 4 + c];
                        }
                    }
                    std::string sfx = std::to_string(set);
                    attrs["JOINTS_" + sfx] =
                        pk.add(jv.data(), jv.size() * 2, USHORT, n, "VEC4", 34962);
                    attrs["WEIGHTS_" + sfx] = pk.floats(wv, "SCALAR", 34962);
                    // The flat weights were packed as n * 4 scalars; the accessor is rewritten as
                    // n four-component elements over the same bytes.
                    pk.accessors.back()["type"] = "VEC4";
                    pk.accessors.back()["count"] = n;
                }
            }
            Json prim = {{"attributes", attrs}, {"mode", 4}};
            prim["indices"] = pk.add(s.indices.data(), s.indices.size() * 4, UINT, s.indices.size(),
                                     "SCALAR", 34963);
            auto it = material_of.find(s.name);
            if (it == material_of.end()) {
                Json mat = {{"name", s.name},
                            {"pbrMetallicRoughness",
                             {{"baseColorFactor", vec_json(&s.base_color.x, 4)},
                              {"metallicFactor", 0.0},
                              {"roughnessFactor", 0.85}}}};
                // Materials whose name contains lower-case "hair" are marked to be drawn from both
                // sides.
                if (s.name.find("hair") != std::string::npos) mat["doubleSided"] = true;
                materials.push_back(mat);
                it = material_of.emplace(s.name, int(materials.size() - 1)).first;
            }
            prim["material"] = it->second;
            prims.push_back(prim);
        }
        meshes.push_back({{"name", m.name}, {"primitives", prims}});
    }
    if (!meshes.empty()) j["meshes"] = meshes;
    if (!materials.empty()) j["materials"] = materials;

    if (!skins_.empty()) {
        Json skins = Json::array();
        for (const auto& s : skins_) {
            // Matrices are flattened column by column, 16 floats or 64 bytes each, which is the
            // order both glm and glTF use.
            std::vector<float> f(s.ibm.size() * 16);
            for (size_t i = 0; i < s.ibm.size(); i++)
                std::memcpy(&f[i * 16], &s.ibm[i][0][0], 64);
            int acc = pk.add(f.data(), f.size() * 4, FLOAT, s.ibm.size(), "MAT4");
            skins.push_back({{"name", s.name}, {"joints", s.joints}, {"inverseBindMatrices", acc}});
        }
        j["skins"] = skins;
    }

    if (!animations_.empty()) {
        Json anims = Json::array();
        for (const auto& a : animations_) {
            Json channels = Json::array(), samplers = Json::array();
            for (const auto& t : a.tracks) {
                // Tracks without a valid writer node, or with mismatched counts, are dropped
                // silently; the rest of the animation is still written.
                if (t.node < 0 || t.node >= int(nodes_.size()) || !t.consistent()) continue;
                int in = pk.floats(t.times, "SCALAR");
                // Key times are non-decreasing, so the first and last are the bounds the format
                // asks for.
                float lo = t.times.empty() ? 0 : t.times.front();
                float hi = t.times.empty() ? 0 : t.times.back();
                pk.accessors[in]["min"] = {lo};
                pk.accessors[in]["max"] = {hi};
                bool rot = t.path == TrackPath::Rotation;
                std::vector<float> out;
                for (const auto& v : t.values) {
                    // Values are held as vec4 for all paths; translation and scale write three
                    // components and drop the fourth.
                    for (int c = 0; c < (rot ? 4 : 3); c++)
                        out.push_back(v[c]);
                }
                int outa = pk.floats(out, rot ? "VEC4" : "VEC3");
                // The packer counted single floats. A cubic rotation track with 2 keys has 6
                // values and 24 floats, so the count becomes 6.
                pk.accessors[outa]["count"] = t.values.size();
                const char* interp = t.interpolation == Interpolation::Step          ? "STEP"
                                     : t.interpolation == Interpolation::CubicSpline ? "CUBICSPLINE"
                                                                                     : "LINEAR";
                samplers.push_back({{"input", in}, {"output", outa}, {"interpolation", interp}});
                const char* path = rot                                ? "rotation"
                                   : t.path == TrackPath::Translation ? "translation"
                                                                      : "scale";
                // Channels and samplers are made in pairs, so this refers to the sampler just
                // pushed.
                channels.push_back({{"sampler", samplers.size() - 1},
                                    {"target", {{"node", t.node}, {"path", path}}}});
            }
            anims.push_back({{"name", a.name}, {"channels", channels}, {"samplers", samplers}});
        }
        j["animations"] = anims;
    }
    // Padding comes before the buffer length is recorded, so the JSON and the chunk header state
    // the same size.
    while (pk.bin.size() % 4)
        pk.bin.push_back(0);
    j["accessors"] = pk.accessors;
    j["bufferViews"] = pk.views;
    j["buffers"] = Json::array({{{"byteLength", pk.bin.size()}}});

    std::string text = json_dump(j);
    // Chunks must be a multiple of 4 bytes long. Spaces are used because they leave the JSON
    // valid.
    while (text.size() % 4)
        text.push_back(' ');
    std::vector<uint8_t> out;
    // Writes the low byte first, as the format requires, whatever the byte order of the host.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    // Adds up the 12-byte file header and an 8-byte header for each chunk: 100 bytes of text and
    // 40 of binary give 168.
    uint32_t total = uint32_t(12 + 8 + text.size() + 8 + pk.bin.size());
    u32(0x46546C67);  // "glTF"
    u32(2);
    u32(total);
    u32(uint32_t(text.size()));
    u32(0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    u32(uint32_t(pk.bin.size()));
    u32(0x004E4942);  // "BIN\0"
    out.insert(out.end(), pk.bin.begin(), pk.bin.end());
    return out;
}

}  // namespace vel
