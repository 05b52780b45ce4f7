/*
 * Describes one asset file as JSON and gathers what is wrong with it as a list of texts.
 * inspect_file looks at the first four bytes, picks a reader by them or by the extension, and
 * hands it the report object and the problem list, which the reader fills in place. A reader that
 * cannot go on returns early, so what was already set, such as the path and the format, stays in
 * the report. The file counts as ok exactly when the problem list ends up empty; glTF warnings are
 * shown but do not count against it.
 */
#include "tools/inspect/inspect.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <tiny_gltf.h>

#include "engine/os/files.h"
#include "game/launcher/pack_format.h"
#include "game/world/collision_format.h"
#include "game/world/model_format.h"

namespace vel::inspect {
namespace {

Json vec(glm::vec3 v) {
    return Json::array({v.x, v.y, v.z});
}

void model(const std::string& bytes, Json& j, Json& problems) {
    std::vector<std::string> p;
    auto m = world::read_model(bytes, &p);
    // Messages from the reader are passed on even when a model comes back, so one file can have
    // both a full description and problems.
    for (auto& s : p)
        problems.push_back(s);
    if (!m) return;
    Json surfaces = Json::array();
    for (const auto& s : m->surfaces) {
        Json o = Json::object();
        o["texture"] = s.texture;
        o["vertices"] = s.positions.size();
        o["indices"] = s.indices.size();
        surfaces.push_back(std::move(o));
    }
    world::Bounds b = world::model_bounds(*m);
    j["surface_count"] = m->surfaces.size();
    j["triangles"] = world::model_triangles(*m);
    j["bounds"] = Json::object({{"min", vec(b.min)}, {"max", vec(b.max)}});
    j["surfaces"] = std::move(surfaces);
}

void lod(const std::string& path, const std::string& bytes, Json& j, Json& problems) {
    // Check the indices against the model beside the LOD file when there is one.
    std::vector<uint32_t> counts;
    // models/tree.lod is checked against models/tree.ktm. When that model is absent or does not
    // parse, counts stays empty and checked_against is left out of the report.
    std::string ktm = std::filesystem::path(path).replace_extension(".ktm").string();
    if (auto mb = os::read_file(ktm))
        if (auto m = world::read_model(*mb)) {
            for (const auto& s : m->surfaces)
                counts.push_back(uint32_t(s.positions.size()));
            j["checked_against"] = ktm;
        }
    std::vector<std::string> p;
    auto t = world::read_lod(bytes, counts, &p);
    for (auto& s : p)
        problems.push_back(s);
    if (!t) return;
    // One array per surface, holding a threshold and an index count for each level.
    Json surfaces = Json::array();
    for (const auto& table : *t) {
        Json levels = Json::array();
        for (const auto& l : table)
            levels.push_back(
                Json::object({{"threshold", l.threshold}, {"indices", l.indices.size()}}));
        surfaces.push_back(std::move(levels));
    }
    j["surface_count"] = t->size();
    j["levels"] = std::move(surfaces);
}

void collision(const std::string& bytes, Json& j, Json& problems) {
    size_t bad = 0;
    auto c = world::read_collision(bytes, &bad);
    if (!c) {
        problems.push_back("the KTC1 counts run past the end of the file");
        return;
    }
    j["vertices"] = c->vertices.size();
    j["triangles"] = c->triangles.size();
    // The bounds grow from the first vertex, so a file without vertices has to skip this and gets
    // no bounds.
    if (!c->vertices.empty()) {
        glm::vec3 mn = c->vertices[0], mx = mn;
        for (auto v : c->vertices)
            mn = glm::min(mn, v), mx = glm::max(mx, v);
        j["bounds"] = Json::object({{"min", vec(mn)}, {"max", vec(mx)}});
    }
    if (bad) problems.push_back(fmt::format("{} triangle corners index outside the vertices", bad));
}

void pack(const std::string& path, Json& j, Json& problems) {
    pack::PackReader r;
    if (!r.open(path)) {
        problems.push_back("not a VMP1 pack");
        return;
    }
    Json entries = Json::array();
    uint64_t unpacked = 0;
    // The loop ends both at the end of the pack and at a broken entry, so error() is looked at
    // afterwards. entries.size() is then the zero-based number of the entry that failed: after
    // three good ones the message says entry 3.
    while (auto e = r.next()) {
        Json o = Json::object();
        o["path"] = e->path;
        o["method"] = e->method;
        o["size"] = e->unpacked_size;
        o["stored"] = e->data.size();
        // An entry that does not unpack is still listed, and its stated size still counts towards
        // the total.
        if (!pack::entry_contents(*e))
            problems.push_back(
                fmt::format("{}: data does not unpack to {} bytes", e->path, e->unpacked_size));
        unpacked += e->unpacked_size;
        entries.push_back(std::move(o));
    }
    if (!r.error().empty())
        problems.push_back(
            fmt::format("entry {}: broken entry or unsafe path ({})", entries.size(), r.error()));
    j["count"] = r.count();
    j["unpacked"] = unpacked;
    j["entries"] = std::move(entries);
}

void gltf(const std::string& path, bool binary, Json& j, Json& problems) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string err, warn;
    bool ok = binary ? loader.LoadBinaryFromFile(&m, &err, &warn, path)
                     : loader.LoadASCIIFromFile(&m, &err, &warn, path);
    if (!warn.empty()) j["warnings"] = warn;
    if (!ok) {
        // Falls back to a fixed text when the loader fails without giving one, so the problem line
        // is not blank.
        problems.push_back(err.empty() ? "not a readable glTF file" : err);
        return;
    }
    Json nodes = Json::array();
    for (const auto& n : m.nodes)
        nodes.push_back(Json::object({{"name", n.name},
                                      {"mesh", n.mesh},
                                      {"skin", n.skin},
                                      {"children", n.children.size()}}));
    Json meshes = Json::array();
    for (const auto& me : m.meshes)
        meshes.push_back(Json::object({{"name", me.name}, {"primitives", me.primitives.size()}}));
    Json skins = Json::array();
    for (const auto& s : m.skins) {
        Json joints = Json::array();
        for (int jn : s.joints) {
            // A joint that points outside the nodes is reported and left out, so the joints listed
            // may be fewer than the skin has.
            if (jn >= 0 && size_t(jn) < m.nodes.size())
                joints.push_back(m.nodes[size_t(jn)].name);
            else
                problems.push_back(fmt::format("skin '{}': joint {} is not a node", s.name, jn));
        }
        skins.push_back(Json::object({{"name", s.name}, {"joints", std::move(joints)}}));
    }
    Json anims = Json::array();
    for (const auto& a : m.animations)
        anims.push_back(Json::object(
            {{"name", a.name}, {"channels", a.channels.size()}, {"samplers", a.samplers.size()}}));
    j["nodes"] = std::move(nodes);
    j["meshes"] = std::move(meshes);
    j["skins"] = std::move(skins);
    j["animations"] = std::move(anims);
}

}  // namespace

Report inspect_file(const std::string& path) {
    Report r;
    r.json = Json::object();
    r.json["file"] = path;
    Json problems = Json::array();
    std::string ext = std::filesystem::path(path).extension().string();
    auto size = os::file_size(path);
    // The magic decides; packs are then streamed, everything else is read whole.
    std::string head(4, '\0');
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // Shrinks to the bytes really read, so a file shorter than four bytes cannot match a
        // magic.
        head.resize(std::fread(head.data(), 1, 4, f));
        std::fclose(f);
    } else {
        head.clear();
    }
    if (!size) {
        problems.push_back("cannot read the file");
    } else if (head == "VMP1") {
        r.json["format"] = "VMP1";
        pack(path, r.json, problems);
    } else if (head == "glTF" || ext == ".gltf") {
        r.json["format"] = "glTF";
        // Text glTF has no magic, so it is known by its extension; the magic alone picks the
        // binary loader, whatever the file is called.
        gltf(path, head == "glTF", r.json, problems);
    } else if (auto bytes = os::read_file(path, 1ull << 31)) {
        std::string magic = bytes->substr(0, 4);
        r.json["format"] = magic;
        // The magic names the kind; a header cut short is that kind, broken.
        static const std::pair<const char*, size_t> HEADERS[] = {
            {"KTM1", 12}, {"KTL1", 8}, {"KTC1", 12}};
        bool cut = false;
        // A file of 9 bytes starting with KTM1 yields "9 of 12 bytes", and cut keeps it from the
        // reader below. A file of 3 bytes matches no kind and ends up as unknown.
        for (const auto& [kind, need] : HEADERS)
            if (magic == kind && bytes->size() < need) {
                problems.push_back(fmt::format("the {} header is cut short: {} of {} bytes", kind,
                                               bytes->size(), need));
                cut = true;
            }
        if (cut) {
            // nothing more can be read
        } else if (magic == "KTM1") {
            model(*bytes, r.json, problems);
        } else if (magic == "KTL1") {
            lod(path, *bytes, r.json, problems);
        } else if (magic == "KTC1") {
            collision(*bytes, r.json, problems);
        } else {
            r.json["format"] = "unknown";
            problems.push_back("unknown file kind (no KTM1, KTL1, KTC1, VMP1 or glTF magic)");
        }
    } else {
        problems.push_back("cannot read the file");
    }
    // Has to be read before the next line moves the list into the report.
    r.ok = problems.empty();
    r.json["problems"] = std::move(problems);
    return r;
}

}  // namespace vel::inspect
