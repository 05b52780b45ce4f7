/*
 * Completes look records and turns them into a plan of which model parts are drawn with which
 * texture. normalize lays an incoming value over default_for and repairs the fields that plan
 * reads; dressed_mesh passes the plan to CustomDB to build the mesh, and apply_to puts that mesh
 * on a holder. Inside plan, the stages run from body to tattoos on one PartMap, where a later
 * stage can retexture a part set by an earlier one. Removals are collected on the way and take
 * effect in the final grouping.
 */
#include "game/characters/appearance.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vel {

namespace {

const Json& at(const Json& j, const std::string& key) {
    return json_at(j, key);
}

// Floats are cut toward zero and clamped before the cast, which would be undefined for a value
// outside int: 2.9 gives 2 and 1e12 gives 2000000000. NaN, infinity and anything that is not a
// number give def.
int int_of(const Json& v, int def) {
    if (v.is_number_integer() || v.is_number_unsigned()) return int(v.get<int64_t>());
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return def;
        return int(std::clamp(std::trunc(d), -2.0e9, 2.0e9));
    }
    return def;
}

std::string text_of(const Json& look, const char* key) {
    return json_str(look, key);
}

// Callers keep the returned reference, so a miss refers to a static null value and not to a
// temporary.
const Json& list_at(const Json& j, size_t i) {
    static const Json none;
    return j.is_array() && i < j.size() ? j[i] : none;
}

// The part at 1-based position min(pos, count) of a list of part names, "" when none.
std::string part_at(const Json& list, int pos) {
    if (!list.is_array() || list.empty()) return "";
    // The empty list is ruled out above because clamp needs its lower bound, 1, not to exceed the
    // upper one. With three parts, position 5 gives index 2 and position 0 gives index 0.
    size_t i = size_t(std::clamp(pos, 1, int(list.size())) - 1);
    return list[i].is_string() ? list[i].get<std::string>() : "";
}

// The plan under construction: parts in first-assignment order with their texture.
struct PartMap {
    std::vector<std::string> order;
    std::map<std::string, std::string> texture;
    // Kept apart from texture, so a part can be marked before it is assigned, and assigning it
    // later does not bring it back.
    std::set<std::string> removed;
    // Setting a known part again replaces its texture but keeps its place in the order. This is
    // how a garment or tattoo that names an existing part repaints it instead of adding a second
    // one.
    void set(const std::string& part, const std::string& tex) {
        if (part.empty()) return;
        if (!texture.count(part)) order.push_back(part);
        texture[part] = tex;
    }
    bool drawn(const std::string& part) const {
        return texture.count(part) && !removed.count(part);
    }
};

}  // namespace

const std::array<const char*, 12> Appearance::CLOTH_TYPES = {
    "t-shirts", "pants", "boot", "hat",      "glasse", "mask",
    "necklace", "clock", "ear",  "backpack", "vest",   "belt"};

// The gender is stored as given, even when it is unknown; the skin, and through it the default
// outfit, comes from CustomDB. When the outfit list names a cloth type twice, the later entry
// wins.
Json Appearance::default_for(const std::string& gender) {
    int skin = CustomDB::casual_skin(gender);
    Json look = Json::object();
    look["v"] = 1;
    look["gender"] = gender;
    look["skin"] = skin;
    look["tone"] = 1;
    look["head"] = 1;
    look["hair"] = "";
    look["beard"] = "";
    look["eyebrown"] = "";
    look["makeup"] = "";
    look["clothes"] = Json::object();
    look["uniform"] = Json::object();
    look["tattoos"] = Json::object();
    look["owned"] = Json::array();
    const Json& list =
        at(at(at(CustomDB::load_data(), "default_clothes"), std::to_string(skin)), "clothes");
    if (list.is_array())
        for (const Json& e : list) {
            std::string type = json_str(e, "clotheType"), name = json_str(e, "clotheName");
            if (!type.empty()) look["clothes"][type] = name;
        }
    return look;
}

Json Appearance::normalize(const Json& value) {
    if (!value.is_object() || !value.contains("gender")) return default_for("female");
    const Json& g = value["gender"];
    Json look = default_for(g.is_string() ? g.get<std::string>() : "");
    // Whole values are copied, not merged: an incoming "clothes" object replaces the default
    // outfit completely. Unknown keys are carried along, and the wrong types that may come in here
    // are what the lines below repair.
    for (auto it = value.begin(); it != value.end(); ++it)
        look[it.key()] = it.value();
    // The same ranges are clamped in plan, so a tone of 9 ends as 6 and a head of 0 as 1.
    look["tone"] = std::clamp(int_of(look["tone"], 1), 1, 6);
    look["head"] = std::clamp(int_of(look["head"], 1), 1, 5);
    look["skin"] = int_of(look["skin"], CustomDB::casual_skin(json_str(look, "gender")));
    // Values of the wrong type would trip every later reader: put the default back.
    Json def = default_for(json_str(look, "gender"));
    for (const char* k : {"hair", "beard", "eyebrown", "makeup"})
        if (!look[k].is_string()) look[k] = "";
    for (const char* k : {"clothes", "uniform", "tattoos"})
        if (!look[k].is_object()) look[k] = def[k];
    // The overlay above may have copied a non-string gender back over the default, so it is
    // repaired here as well.
    if (!look["gender"].is_string()) look["gender"] = "";
    return look;
}

// A police skin wears "uniform", so changes to "clothes" do not show until the skin changes. The
// result is a reference, so the look has to outlive it.
const Json& Appearance::active_clothes(const Json& look) {
    return at(look, CustomDB::is_police(int_of(at(look, "skin"), 0)) ? "uniform" : "clothes");
}

// Styles are groups of hair names, and the result is the 1-based number of the group that holds
// the name: a name in the third group gives 3. An unknown name gives 1. The contains test keeps an
// empty name from matching an entry that has no name.
int Appearance::hair_style(const std::string& gender, const std::string& hair) {
    const Json& styles =
        at(at(at(at(CustomDB::load_data(), "create"), "subCategories"), gender), "hairs");
    if (!styles.is_array()) return 1;
    for (size_t i = 0; i < styles.size(); i++)
        if (styles[i].is_array())
            for (const Json& v : styles[i])
                if (json_str(v, "name") == hair && v.contains("name")) return int(i) + 1;
    return 1;
}

DressingPlan Appearance::plan(const Json& look) {
    const Json& db = CustomDB::load_data();
    const std::string S = std::to_string(int_of(at(look, "skin"), 0));
    const Json& body = at(at(at(db, "body_class"), S), "body");
    const Json& cfg = at(at(db, "clothes_config"), S);
    const Json& man = at(at(db, "clothes_manage"), S);
    // The tone becomes a 0-based index while the head stays 1-based, as part_at expects. If a list
    // has fewer tones than asked for, tone_entry takes its last: tone 6 is T = 5, and with four
    // entries index 3 is used.
    const int T = std::clamp(int_of(at(look, "tone"), 1), 1, 6) - 1;
    const int H = std::clamp(int_of(at(look, "head"), 1), 1, 5);
    auto tone_entry = [&](const Json& list) -> const Json& {
        if (!list.is_array() || list.empty()) return list_at(list, 0);
        return list[size_t(std::min(T, int(list.size()) - 1))];
    };
    PartMap pm;

    // 1. Body classes other than the face classes.
    static const std::set<std::string> FACE = {"heads", "beards", "eyebrown", "hairs", "makeup"};
    const Json& set = tone_entry(at(cfg, "body"));
    if (body.is_object())
        for (auto it = body.begin(); it != body.end(); ++it) {
            // Face classes list alternatives, of which the later stages pick one; every part of
            // the other classes is drawn.
            if (FACE.count(it.key()) || !it.value().is_array()) continue;
            std::string tex = json_str(set, it.key());
            for (const Json& p : it.value())
                if (p.is_string()) pm.set(p.get<std::string>(), tex);
        }
    // 2. The head of the shape.
    const Json& heads = at(body, "heads");
    // The head shape picks the mesh and the tone picks the texture, which is stored under the same
    // key for each shape.
    if (heads.is_array() && !heads.empty())
        pm.set(part_at(heads, H), json_str(tone_entry(at(cfg, "heads")), "heads_1"));
    // 3. Face features follow the head shape.
    const Json& faces = at(cfg, "faceshapes");
    for (auto [field, cls] : {std::pair{"beard", "beards"}, std::pair{"eyebrown", "eyebrown"},
                              std::pair{"makeup", "makeup"}}) {
        std::string name = text_of(look, field);
        const Json& list = at(body, cls);
        if (name.empty() || !list.is_array() || list.empty() || !at(faces, cls).is_object())
            continue;
        std::string tex = json_str(at(faces, cls), name);
        // A feature without a texture is left out, whereas a garment without one is still drawn in
        // a group of its own.
        if (!tex.empty()) pm.set(part_at(list, H), tex);
    }
    // 4. Hair: the name picks the texture (colour), its style the mesh.
    std::string hair = text_of(look, "hair");
    const Json& hairs = at(cfg, "hairs");
    if (!hair.empty() && hairs.is_object() && hairs.contains(hair)) {
        int style = hair_style(json_str(look, "gender"), hair);
        const Json& list = at(body, "hairs");
        // The range is tested here because part_at would clamp a style past the end to the last
        // mesh; such a hair is not drawn.
        if (list.is_array() && style >= 1 && style <= int(list.size()))
            pm.set(part_at(list, style), json_str(hairs, hair));
    }
    // 5. Garments, in the order worn; removals apply at grouping.
    const Json& worn = active_clothes(look);
    if (worn.is_object())
        for (auto it = worn.begin(); it != worn.end(); ++it) {
            if (!it.value().is_string()) continue;
            const std::string type = it.key(), name = it.value().get<std::string>();
            if (name.empty()) continue;
            const Json& entry = at(at(at(man, "clothes"), type), name);
            if (!entry.is_object()) continue;
            std::string tex = json_str(at(at(cfg, "clothes"), type), name);
            const Json& model = at(entry, "modelName");
            // A garment without a model adds no part, but its removals below still count.
            if (model.is_string() && !model.get<std::string>().empty())
                pm.set(model.get<std::string>(), tex);
            const Json& remove = at(entry, "removeParts");
            if (!remove.is_array()) continue;
            for (const Json& r : remove) {
                if (!r.is_string()) continue;
                std::string spec = r.get<std::string>();
                // A removal takes one of three forms: "body_x" removes all parts of body class x,
                // or the single part "body.x" when there is no such class; "hairs_x" removes part
                // x; any other text is itself a part name.
                if (spec.rfind("body_", 0) == 0) {
                    std::string cls = spec.substr(5);
                    const Json& list = at(body, cls);
                    if (body.is_object() && body.contains(cls)) {
                        if (list.is_array())
                            for (const Json& p : list)
                                if (p.is_string()) pm.removed.insert(p.get<std::string>());
                    } else {
                        pm.removed.insert("body." + cls);
                    }
                } else if (spec.rfind("hairs_", 0) == 0) {
                    pm.removed.insert(spec.substr(6));
                } else {
                    pm.removed.insert(spec);
                }
            }
        }
    // 6. Tattoos, unless a drawn garment covers the area.
    const Json& tattoos = at(look, "tattoos");
    if (tattoos.is_object())
        for (auto it = tattoos.begin(); it != tattoos.end(); ++it) {
            if (!it.value().is_string()) continue;
            const std::string area = it.key(), name = it.value().get<std::string>();
            if (name.empty()) continue;
            const Json& entry = at(at(at(man, "tattoo"), area), name);
            if (!entry.is_object()) continue;
            bool blocked = false;
            // This stage needs the removals of all garments to be known, since a part that was
            // assigned but removed does not block a tattoo.
            const Json& na = at(entry, "notApply");
            if (na.is_array())
                for (const Json& p : na)
                    if (p.is_string() && pm.drawn(p.get<std::string>())) blocked = true;
            if (blocked) continue;
            std::string tex = json_str(at(at(cfg, "tattoo"), area), name);
            const Json& parts = at(entry, "modelName");
            if (parts.is_array())
                for (const Json& p : parts)
                    if (p.is_string()) pm.set(p.get<std::string>(), tex);
        }
    // 7. Grouping by material key.
    DressingPlan plan;
    for (const std::string& part : pm.order) {
        if (pm.removed.count(part)) continue;
        const std::string& tex = pm.texture[part];
        // Parts with the same texture share a group, and a part without one gets its own "#" key.
        // A and B on "t1" and an untextured C give "t1" with A and B, and "#C" with C.
        plan[tex.empty() ? "#" + part : tex].push_back(part);
    }
    return plan;
}

std::string Appearance::look_key(const Json& look) {
    return CustomDB::model_key(int_of(at(look, "skin"), 0));
}

std::shared_ptr<Mesh> Appearance::dressed_mesh(const Json& look) {
    std::string key = look_key(look);
    if (key.empty() || CustomDB::source(key).empty()) return nullptr;
    return CustomDB::build_mesh(key, plan(look));
}

bool Appearance::apply_to(MeshRef& holder_mesh, const Json& look) {
    auto mesh = dressed_mesh(look);
    // On failure the holder keeps the mesh it had.
    if (!mesh) return false;
    holder_mesh = std::move(mesh);
    return true;
}

std::string Appearance::to_json(const Json& look) {
    Json copy = look;
    if (copy.is_object()) copy.erase("owned");
    return json_dump(copy);
}

}  // namespace vel
