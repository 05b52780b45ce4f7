// Consistency checker of a character asset tree: every name the catalogs use resolves in the
// garment rules and texture tables, every model, part and texture named exists and parses, and
// every model carries the rig bones with normalised weights.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include <fmt/format.h>
#include <stb_image.h>

#include "engine/anim/scene_template.h"
#include "engine/core/json.h"
#include "tools/chargen/chargen.h"
#include "tools/chargen/mocap_clips.h"
#include "tools/chargen/rig.h"

namespace vel::chargen {

namespace {

// These are the top-level keys that build_database writes. A key renamed there must be renamed
// here as well.
const char* const SECTIONS[] = {"alpha_tex",       "skins",       "models",
                                "default_clothes", "body_class",  "clothes_config",
                                "clothes_manage",  "create",      "clothing_store",
                                "acessorie_store", "barber_shop", "tattoo_studio"};
// Names are given without MOCAP_PREFIX, which mocap() puts in front before each lookup.
const char* const MOCAP_BONES[] = {
    "Hips",          "Spine",        "Spine1",          "Spine2",          "Neck",
    "Head",          "LeftShoulder", "LeftArm",         "LeftForeArm",     "LeftHand",
    "RightShoulder", "RightArm",     "RightForeArm",    "RightHand",       "LeftUpLeg",
    "LeftLeg",       "LeftFoot",     "LeftToeBase",     "RightUpLeg",      "RightLeg",
    "RightFoot",     "RightToeBase", "LeftHandMiddle1", "RightHandMiddle1"};
// Matched against whole pieces of an item name between underscores, with case respected, so an id
// inside a longer word does not count.
const char* const CORP_IDS[] = {"pmerj",    "rota",     "bope",      "recom", "pcerj",   "pf",
                                "prf",      "eb",       "goe",       "psp",   "gnr",     "inem",
                                "bombeiro", "maritima", "municipal", "mec",   "training"};

// Collects problems instead of stopping at the first, so one run can report on the whole tree.
// run() drives the checks in a fixed order: model() fills model_parts, and skin() then looks part
// names up there. A Checker is meant for a single root, because model_parts and files_ok are never
// cleared.
struct Checker {
    std::string root;
    std::vector<std::string> problems;
    std::map<std::string, std::set<std::string>> model_parts;  // model key -> part names
    // Holds texture paths as written in the database, and only those that decoded.
    std::set<std::string> files_ok;

    template <class... A>
    void fail(fmt::format_string<A...> f, A&&... args) {
        problems.push_back(fmt::format(f, std::forward<A>(args)...));
    }

    // The prefix "assets/" has 7 characters and stands for the root: "assets/a/b.png" becomes root
    // + "/a/b.png". Other paths are returned unchanged.
    std::string file_of(const std::string& path) const {
        return path.rfind("assets/", 0) == 0 ? root + "/" + path.substr(7) : path;
    }

    // Returns false only when the file cannot be opened. An empty file gives true and an empty
    // vector, so a caller that needs content has to test for that itself, as texture() does.
    bool read(const std::string& path, std::vector<uint8_t>& out) const {
        std::ifstream f(path, std::ios::binary);
        if (!f) return false;
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        return true;
    }

    // A path that passed is not read again, which matters because skins share many textures. A
    // failing path is not remembered, so it is reported once for each place that names it, with
    // that place in the message.
    void texture(const std::string& path, const std::string& where) {
        if (files_ok.count(path)) return;
        std::vector<uint8_t> bytes;
        if (!read(file_of(path), bytes) || bytes.empty()) {
            fail("{}: texture {} is missing", where, path);
            return;
        }
        int w, h, n;
        // The last argument 0 keeps the file's own channel count. The pixels are freed at once,
        // since only the fact that the image decodes is of interest, not its size.
        stbi_uc* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 0);
        if (!px) {
            fail("{}: texture {} does not decode", where, path);
            return;
        }
        stbi_image_free(px);
        files_ok.insert(path);
    }

    // Every text below j that names a packaged asset must be a decodable texture.
    void textures_in(const Json& j, const std::string& where) {
        // Walks arrays and objects recursively. Iterating an object visits its values, so keys are
        // not tested, and strings without the "assets/" prefix are passed over as ordinary text.
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            if (s.rfind("assets/", 0) == 0) texture(s, where);
        } else if (j.is_structured()) {
            for (const auto& v : j)
                textures_in(v, where);
        }
    }

    // Compares a model file with its database entry. When the file does not load or has no mesh,
    // it returns before model_parts gets an entry for the key, and skin() relies on that to report
    // the skins that use the model.
    void model(const std::string& key, const Json& entry) {
        std::string path = json_str(entry, "path");
        std::string err;
        auto tpl = import_glb_file(file_of(path), &err);
        if (!tpl) {
            fail("model {}: cannot load {}: {}", key, path, err);
            return;
        }
        for (const char* b : BONE_NAMES) {
            if (tpl->skeleton.find_bone(b) < 0) fail("model {}: bone {} is missing", key, b);
        }
        // Only the mesh of the first node that has one is examined, so the parts of a character
        // are expected as surfaces of that single mesh.
        int holder = tpl->first_mesh_node();
        if (holder < 0) {
            fail("model {}: no mesh", key);
            return;
        }
        const ModelMesh& mesh = *tpl->meshes[size_t(tpl->nodes[size_t(holder)].mesh)];
        const Json& parts = json_at(entry, "parts");
        // A wrong length is reported but does not end the check. The loop below still compares the
        // names at indices both lists have.
        if (!parts.is_array() || parts.size() != mesh.surfaces.size())
            fail("model {}: the parts list does not match its {} surfaces", key,
                 mesh.surfaces.size());
        // Filled from the surfaces in the file, not from the parts list, so later lookups test
        // against what the model really contains.
        auto& names = model_parts[key];
        for (size_t i = 0; i < mesh.surfaces.size(); i++) {
            const MeshSurface& s = mesh.surfaces[i];
            names.insert(s.name);
            if (parts.is_array() && i < parts.size() && parts[i] != s.name)
                fail("model {}: surface {} is {} but the parts list says {}", key, i, s.name,
                     json_dump(parts[i]));
            // Both the surface's weights and a skin on the node are required. The continue keeps
            // the loop below from reading weights of a surface that has none.
            if (!s.skinned() || tpl->nodes[size_t(holder)].skin < 0) {
                fail("model {}: part {} is not skinned", key, s.name);
                continue;
            }
            // Weights lie in one flat array with k values per vertex. With k = 4, vertex 3 uses
            // entries 12 to 15.
            size_t k = size_t(s.influences);
            for (size_t v = 0; v < s.vertex_count(); v++) {
                float sum = 0;
                for (size_t i2 = 0; i2 < k; i2++)
                    sum += s.weights[v * k + i2];
                // The tolerance absorbs rounding: a sum of 0.9995 passes and 0.998 is reported.
                // The break limits this to one message per part, since a badly weighted part could
                // otherwise fill the list.
                if (std::abs(sum - 1.0f) > 1e-3f) {
                    fail("model {}: part {} vertex {} weights sum to {}", key, s.name, v, sum);
                    break;
                }
            }
            if (s.indices.empty()) fail("model {}: part {} has no triangles", key, s.name);
        }
    }

    // Indexing the map adds an empty entry for an unknown model, which would then look loaded to
    // the count() test in skin(). That test therefore has to come before any call to this.
    bool has_part(const std::string& model, const std::string& part) {
        return model_parts[model].count(part) > 0;
    }

    // The file sits at a fixed place under the root and is not named in the database, so it is
    // checked apart from the models.
    void mocap() {
        std::string err;
        auto tpl = import_glb_file(root + "/anims/mocap_base.glb", &err);
        if (!tpl) {
            fail("motion capture: cannot load anims/mocap_base.glb: {}", err);
            return;
        }
        for (const char* b : MOCAP_BONES) {
            if (tpl->skeleton.find_bone(std::string(MOCAP_PREFIX) + b) < 0)
                fail("motion capture: bone {}{} is missing", MOCAP_PREFIX, b);
        }
        for (const char* clip : {"idle", "walk", "run"}) {
            const Animation* a = tpl->find_animation(clip);
            if (!a) {
                fail("motion capture: clip {} is missing", clip);
                // Without the clip there is nothing to search for tracks, and a would be null
                // below.
                continue;
            }
            if (!a->find(std::string(MOCAP_PREFIX) + "Hips", TrackPath::Translation))
                fail("motion capture: clip {} has no hips position track", clip);
            if (!a->find(std::string(MOCAP_PREFIX) + "LeftUpLeg", TrackPath::Rotation))
                fail("motion capture: clip {} has no leg rotation track", clip);
        }
    }

    // An unreadable file or one that is not an object ends the run, as nothing else could be
    // looked up. A missing section is only noted, and the remaining checks go on.
    void run() {
        std::vector<uint8_t> bytes;
        if (!read(root + "/custom/custom_data.json", bytes)) {
            fail("custom/custom_data.json is missing");
            return;
        }
        Json db = parse_json(std::string(bytes.begin(), bytes.end()));
        if (!db.is_object()) {
            fail("custom/custom_data.json is not a JSON object");
            return;
        }
        for (const char* s : SECTIONS) {
            if (!db.contains(s)) fail("custom_data.json: section {} is missing", s);
        }
        for (const auto& p : json_at(db, "alpha_tex"))
            textures_in(p, "alpha_tex");
        const Json& models = json_at(db, "models");
        // The is_object() test in the condition guards key(), which is valid only for object
        // iterators. The same pattern is used in the loops over skins, clothes and tattoos. Models
        // must be done before the skins, which need model_parts.
        for (auto it = models.begin(); models.is_object() && it != models.end(); ++it)
            model(it.key(), it.value());
        mocap();

        const Json& skins = json_at(db, "skins");
        // Skin 7 is also in the list below, so its absence gives two messages.
        if (!skins.contains("7")) fail("skins: the fallback skin 7 is missing");
        for (const char* id : {"7", "9", "271", "272"}) {
            if (!skins.contains(id)) fail("skins: skin {} is missing", id);
        }
        for (auto it = skins.begin(); skins.is_object() && it != skins.end(); ++it)
            skin(db, it.key(), it.value());
        for (const char* g : {"male", "female"})
            catalogs(db, g);
    }

    // Checks that the body, texture and rule tables of one skin agree with each other and with the
    // parts of its model. An unknown model ends the check at once, because otherwise each part
    // name would be reported as missing.
    void skin(const Json& db, const std::string& id, const Json& info) {
        std::string where = "skin " + id;
        std::string mk = json_str(info, "model");
        if (!model_parts.count(mk)) {
            fail("{}: model {} is not listed or did not load", where, mk);
            return;
        }
        const Json& body = json_at(json_at(json_at(db, "body_class"), id), "body");
        const Json& cfg = json_at(json_at(db, "clothes_config"), id);
        const Json& man = json_at(json_at(db, "clothes_manage"), id);
        if (!body.is_object()) fail("{}: body_class entry is missing", where);
        if (!cfg.is_object()) fail("{}: clothes_config entry is missing", where);
        if (!man.is_object()) fail("{}: clothes_manage entry is missing", where);
        for (auto c = body.begin(); body.is_object() && c != body.end(); ++c) {
            for (const auto& p : c.value()) {
                if (!p.is_string() || !has_part(mk, p.get<std::string>()))
                    fail("{}: body class {} names missing part {}", where, c.key(), json_dump(p));
            }
        }
        for (const char* face : {"heads", "beards", "eyebrown", "makeup"}) {
            if (json_at(body, face).size() < 5)
                fail("{}: body class {} has fewer than 5 parts", where, face);
        }
        // Covers all textures of the skin in one pass, so the loops below only test that an entry
        // exists as a string.
        textures_in(cfg, where);
        if (json_at(cfg, "body").size() != 6 || json_at(cfg, "heads").size() != 6)
            fail("{}: body and head textures are not given for 6 tones", where);
        // Handles the three forms a removeParts entry can take. "body_x" means body class x or the
        // part "body.x", "hairs_x" means the part x, and anything else is a part name itself. A
        // "body_" entry that matches neither is not retried as a plain name.
        auto resolve = [&](const std::string& spec) {
            if (spec.rfind("body_", 0) == 0) {
                std::string cls = spec.substr(5);
                return body.contains(cls) || has_part(mk, "body." + cls);
            }
            if (spec.rfind("hairs_", 0) == 0) return has_part(mk, spec.substr(6));
            return has_part(mk, spec);
        };
        const Json& clothes = json_at(man, "clothes");
        for (auto t = clothes.begin(); clothes.is_object() && t != clothes.end(); ++t) {
            for (auto it = t.value().begin(); it != t.value().end(); ++it) {
                std::string name = t.key() + "/" + it.key();
                std::string part = json_str(it.value(), "modelName");
                if (!has_part(mk, part))
                    fail("{}: garment {} uses missing part {}", where, name, part);
                for (const auto& r : json_at(it.value(), "removeParts")) {
                    if (!r.is_string() || !resolve(r.get<std::string>()))
                        fail("{}: garment {} removes unknown {}", where, name, json_dump(r));
                }
                // The check runs from rules to textures only. A texture entry without a rule is
                // not reported here.
                if (!json_at(json_at(json_at(cfg, "clothes"), t.key()), it.key()).is_string())
                    fail("{}: garment {} has no texture in clothes_config", where, name);
            }
        }
        const Json& tattoo = json_at(man, "tattoo");
        for (auto a = tattoo.begin(); tattoo.is_object() && a != tattoo.end(); ++a) {
            for (auto it = a.value().begin(); it != a.value().end(); ++it) {
                std::string name = a.key() + "/" + it.key();
                // Both keys hold lists of part names, and a notApply name the model lacks is an
                // error. This is why build_database drops such names from the blockers.
                for (const char* key : {"modelName", "notApply"}) {
                    for (const auto& p : json_at(it.value(), key)) {
                        if (!p.is_string() || !has_part(mk, p.get<std::string>()))
                            fail("{}: tattoo {} {} names missing part {}", where, name, key,
                                 json_dump(p));
                    }
                }
                if (!json_at(json_at(json_at(cfg, "tattoo"), a.key()), it.key()).is_string())
                    fail("{}: tattoo {} has no texture", where, name);
            }
        }
        // Looked up in the rules of this same skin, so a police skin cannot default to a garment
        // that only the casual skins have.
        for (const auto& c : json_at(json_at(json_at(db, "default_clothes"), id), "clothes")) {
            std::string type = json_str(c, "clotheType"), name = json_str(c, "clotheName");
            if (!json_at(clothes, type).contains(name))
                fail("{}: default garment {}/{} is not in clothes_manage", where, type, name);
        }
        if (json_str(info, "genre") == "police") police(where, clothes);
    }

    // Finds out which corporations the garment names mention. In "camisa_template" the piece
    // "camisa" is unknown and the piece "template" is recorded. Only the first known piece of a
    // name counts.
    void police(const std::string& where, const Json& clothes) {
        std::set<std::string> corps;
        for (auto t = clothes.begin(); clothes.is_object() && t != clothes.end(); ++t) {
            for (auto it = t.value().begin(); it != t.value().end(); ++it) {
                std::string name = it.key();
                size_t start = 0;
                // The condition allows start to equal the length, which happens after a trailing
                // underscore. The last piece is then empty, no further underscore is found and the
                // loop ends.
                while (start <= name.size()) {
                    size_t end = name.find('_', start);
                    std::string piece = name.substr(
                        start, end == std::string::npos ? std::string::npos : end - start);
                    // Folds the plural into the form in CORP_IDS, so both spellings count as one
                    // entry.
                    if (piece == "bombeiros") piece = "bombeiro";
                    if (piece == "template" || std::find(std::begin(CORP_IDS), std::end(CORP_IDS),
                                                         piece) != std::end(CORP_IDS)) {
                        corps.insert(piece);
                        break;
                    }
                    if (end == std::string::npos) break;
                    start = end + 1;
                }
            }
        }
        if (!corps.count("template")) fail("{}: the police catalog has no template items", where);
        // "template" takes one place in the set, so when it is present a second entry has to be a
        // corporation. Repeated ids count once.
        if (corps.size() < 2) fail("{}: the police catalog names no corporation", where);
    }

    // Row choices of the shop and creation catalogs resolve for the casual skin of the gender.
    void row(const Json& db, const std::string& skin, const Json& r, const std::string& where) {
        const Json& cfg = json_at(json_at(db, "clothes_config"), skin);
        const Json& man = json_at(json_at(db, "clothes_manage"), skin);
        const Json& body = json_at(json_at(json_at(db, "body_class"), skin), "body");
        if (json_str(r, "Name").empty()) fail("{}: a row has no Name", where);
        for (const auto& c : json_at(r, "Table")) {
            std::string type = json_str(c, "clotheType"), name = json_str(c, "clotheName");
            // namePart selects the table the choice is looked up in. Garment choices carry none
            // and take the default "clothes", which falls through to the last branch, as would an
            // unrecognised value.
            std::string part = json_str(c, "namePart", "clothes");
            std::string label = where + " row " + json_str(r, "Name") + " choice " + name;
            bool ok = true;
            if (part == "heads") {
                char* end = nullptr;
                long h = std::strtol(name.c_str(), &end, 10);
                // The whole text must be a number from 1 to the count of heads. "3" passes with
                // five heads, "3a" leaves a character at end, and an empty name gives 0, which is
                // below 1.
                ok = end && *end == 0 && h >= 1 && size_t(h) <= json_at(body, "heads").size();
            } else if (part == "faceshapes") {
                ok = json_at(json_at(cfg, "faceshapes"), type).contains(name);
            } else if (part == "tattoo") {
                ok = json_at(json_at(man, "tattoo"), type).contains(name);
            } else if (part == "hairs") {
                ok = json_at(cfg, "hairs").contains(name);
            } else {
                // A garment needs both its rule and its texture.
                ok = json_at(json_at(man, "clothes"), type).contains(name) &&
                     json_at(json_at(cfg, "clothes"), type).contains(name);
            }
            if (!ok) fail("{} does not resolve", label);
        }
    }

    // Catalogs are stored by gender but resolved against one skin each, 7 for male and 9 for
    // female, which stand for the other casual skins of their gender.
    void catalogs(const Json& db, const std::string& g) {
        std::string skin = g == "male" ? "7" : "9";
        const Json& cfg = json_at(json_at(db, "clothes_config"), skin);
        size_t styles =
            json_at(json_at(json_at(json_at(db, "body_class"), skin), "body"), "hairs").size();
        const Json& create = json_at(json_at(json_at(db, "create"), "subCategories"), g);
        for (const char* key : {"faceshapes", "clothes", "backpack", "glasses"}) {
            for (const auto& r : json_at(create, key))
                row(db, skin, r, "create/" + g + "/" + key);
        }
        if (json_at(create, "tones").size() != 6)
            fail("create/{}: tones does not list 6 colours", g);
        const Json& hairs = json_at(create, "hairs");
        // Fewer styles than hair parts is accepted. More is an error, because a style would then
        // have no part.
        if (hairs.size() > styles) fail("create/{}: more hair styles than hair parts", g);
        for (const auto& style : hairs) {
            for (const auto& v : style) {
                if (!json_at(cfg, "hairs").contains(json_str(v, "name")))
                    fail("create/{}: hair {} has no texture", g, json_str(v, "name"));
            }
        }
        for (const char* sec : {"clothing_store", "acessorie_store", "barber_shop"}) {
            const Json& s = json_at(db, sec);
            const Json& sub = json_at(json_at(s, "subCategories"), g);
            for (const auto& cat : json_at(json_at(s, "categories"), g)) {
                std::string type = json_str(cat, "Type");
                if (json_str(cat, "Name").empty())
                    fail("{}/{}: category {} has no Name", sec, g, type);
                // The hair tab has no rows under its own Type. Its styles are listed under
                // hairs_colors, which is checked after this loop.
                if (std::string(sec) == "barber_shop" && type == "hair") continue;
                if (!json_at(sub, type).is_array() || json_at(sub, type).empty())
                    fail("{}/{}: category {} has no rows", sec, g, type);
                for (const auto& r : json_at(sub, type))
                    row(db, skin, r, std::string(sec) + "/" + g + "/" + type);
            }
        }
        const Json& barber = json_at(json_at(json_at(db, "barber_shop"), "subCategories"), g);
        if (json_at(barber, "hairs_colors").size() > styles)
            fail("barber_shop/{}: more hair styles than hair parts", g);
        for (const auto& style : json_at(barber, "hairs_colors")) {
            for (const auto& v : style) {
                if (!json_at(cfg, "hairs").contains(json_str(v, "hairName")))
                    fail("barber_shop/{}: hair {} has no texture", g, json_str(v, "hairName"));
            }
        }
        // Here the categories are the rows themselves, each with a Name and a Table, so there is
        // no subCategories level to go through.
        for (const auto& area : json_at(json_at(json_at(db, "tattoo_studio"), "categories"), g))
            row(db, skin, area, "tattoo_studio/" + g);
    }
};

}  // namespace

// Each call starts with a new Checker, so a second call reads the files again and sees changes
// made in between. Messages come back in the order they were found.
std::vector<std::string> check_assets(const std::string& root) {
    Checker c;
    c.root = root;
    c.run();
    return c.problems;
}

}  // namespace vel::chargen
