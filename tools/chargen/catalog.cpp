/*
 * Turns the content tables and the part lists of the models into one JSON database, and lists the
 * pictures that database refers to. build_database first writes a block for each skin with its
 * parts, textures and garment rules, then the creation, shop and tattoo catalogs by gender.
 * Catalog entries are plain names that have to exist as keys in the skin blocks, so both halves
 * draw on the same tables and name helpers. texture_jobs spells out its relative paths separately,
 * so a renamed texture must change in both places. Both functions need the same reduced value for
 * paths and pictures to match.
 */
#include "tools/chargen/catalog.h"

#include <algorithm>

#include "tools/chargen/content.h"
#include "tools/chargen/parts.h"

namespace vel::chargen {

namespace {

// model is a key into the map given to build_database. Skins may share a model, as "7" and "8" do,
// yet each id still gets its own full set of entries in the database.
struct Skin {
    const char* id;
    const char* gender;
    bool police;
    const char* model;
};
const Skin SKINS[] = {
    {"7", "male", false, "male"},         {"8", "male", false, "male"},
    {"9", "female", false, "female"},     {"10", "female", false, "female"},
    {"271", "male", true, "police_male"}, {"272", "female", true, "police_female"},
    {"273", "male", true, "police_male"}};

std::string tex(const std::string& name) {
    return asset_path(texture_rel(name));
}
// Tones count from 0 in code and from 1 in file names, so tone 0 is "skin_tone1" and tone 5 is
// "skin_tone6".
std::string skin_tex(int t) {
    return tex("skin_tone" + std::to_string(t + 1));
}
std::string head_tex(int t) {
    return tex("head_tone" + std::to_string(t + 1));
}
std::string hair_tex(const std::string& colour) {
    return tex("hair_" + colour);
}
std::string feature_tex(const std::string& name) {
    return tex("face/" + name);
}
std::string tattoo_tex(const std::string& name) {
    return tex("tattoo/" + name);
}
std::string cloth_tex(const std::string& item) {
    return tex("cloth/" + item);
}

// 0 fits both genders, 2 fits female only, and other values fit male only. With g = 1 and female
// true, (g == 2) is false, which differs from true, so the item is left out.
bool for_gender(int g, bool female) {
    return g == 0 || (g == 2) == female;
}

std::vector<Item> items_for(bool police, bool female, bool reduced) {
    std::vector<Item> out;
    for (auto& it : police ? police_items(reduced) : casual_items(reduced)) {
        if (for_gender(it.gender, female)) out.push_back(it);
    }
    return out;
}

// A null part leaves namePart out, and the checker then reads the choice as a garment. The price
// is dropped unless priced is set, which is how the creation catalog shares the tables of the
// shops.
Json choice(const std::string& type, const std::string& name, const char* part, int price,
            bool priced) {
    Json c = {{"clotheType", type}, {"clotheName", name}};
    if (part) c["namePart"] = part;
    if (priced) c["price"] = price;
    return c;
}

// Rows of one cloth type, one per row label, in the order the items are listed.
Json item_rows(const std::vector<Item>& items, const std::string& type, bool priced) {
    Json rows = Json::array();
    // Maps a row label to its index in rows. An index stays good when push_back moves the array's
    // elements, where a reference to a row would not. Items labelled A, B, A give row A with two
    // choices, then row B with one.
    std::map<std::string, size_t> at;
    for (const auto& it : items) {
        if (it.type != type) continue;
        auto f = at.find(it.row);
        if (f == at.end()) {
            rows.push_back({{"Name", it.row}, {"Table", Json::array()}});
            f = at.emplace(it.row, rows.size() - 1).first;
        }
        rows[f->second]["Table"].push_back(choice(it.type, it.name, nullptr, it.price, priced));
    }
    return rows;
}

// The label is shown text, while cls goes into each choice as its type and must equal a key of
// faceshapes in clothes_config. If no feature fits, the row is still returned with an empty Table.
Json feature_row(const std::string& cls, const char* label, bool female, bool priced) {
    Json t = Json::array();
    for (const auto& f : features()) {
        if (f.cls == cls && for_gender(f.gender, female))
            t.push_back(choice(cls, f.name, "faceshapes", f.price, priced));
    }
    return {{"Name", label}, {"Table", t}};
}

}  // namespace

// Each model named in SKINS must be a key of models, because models.at throws std::out_of_range
// otherwise. The skin blocks are filled before the catalogs, but neither reads the other back from
// db.
Json build_database(const std::map<std::string, ModelInfo>& models, bool reduced) {
    Json db;
    Json alpha = Json::array();
    for (const auto& f : features())
        alpha.push_back(feature_tex(f.name));
    for (const auto& d : tattoo_designs())
        alpha.push_back(tattoo_tex(d.name));
    db["alpha_tex"] = alpha;

    Json skins, mdl, defaults, body_class, config, manage;
    for (const auto& s : SKINS) {
        skins[s.id] = {
            {"type", s.gender}, {"genre", s.police ? "police" : "casual"}, {"model", s.model}};
    }
    for (const auto& [key, m] : models) {
        Json alpha_parts = Json::array();
        for (const auto& a : tattoo_areas())
            alpha_parts.push_back(a.part);
        // The parts keep the order of the model's surfaces, and the checker compares the two index
        // by index, so this list must not be sorted or filtered.
        mdl[key] = {{"path", asset_path("characters/" + key + ".glb")},
                    {"parts", m.parts},
                    {"alpha_parts", alpha_parts}};
    }
    for (const auto& s : SKINS) {
        bool female = std::string(s.gender) == "female";
        const ModelInfo& m = models.at(s.model);
        auto items = items_for(s.police, female, reduced);

        Json dc = Json::array();
        // These names are literals, so they must stay in the item tables for the skin's gender, in
        // the reduced set as well. The checker reports a default garment that has no entry in
        // clothes_manage.
        auto def = [&](const char* type, const std::string& name) {
            dc.push_back({{"clotheType", type}, {"clotheName", name}});
        };
        if (s.police) {
            def("t-shirts", "camisa_template");
            def("pants", "calca_template");
            def("boot", "bota_template");
        } else {
            def("t-shirts", female ? "tanktop_white" : "tshirt_white");
            def("pants", "jeans_blue");
            def("boot", "sneakers_white");
        }
        defaults[s.id] = {{"clothes", dc}};

        Json body;
        for (const char* cls : BODY_CLASSES)
            body[cls] = Json::array({body_part(cls)});
        Json heads = Json::array(), beards = Json::array(), brows = Json::array(),
             makeup = Json::array();
        // Shape numbers start at 1, and position h - 1 in each of the four lists belongs to shape
        // h. The creation catalog offers the same numbers as its head choices.
        for (int h = 1; h <= HEAD_SHAPES; h++) {
            heads.push_back(head_part(h));
            beards.push_back(feature_part("beards", h));
            brows.push_back(feature_part("eyebrown", h));
            makeup.push_back(feature_part("makeup", h));
        }
        body["heads"] = heads;
        body["beards"] = beards;
        body["eyebrown"] = brows;
        body["makeup"] = makeup;
        body["hairs"] = m.hairs;
        body_class[s.id] = {{"body", body}};

        Json cfg;
        Json body_tex = Json::array(), head_texs = Json::array();
        for (int t = 0; t < 6; t++) {
            Json set;
            // One picture serves all body classes of a tone. The position in the outer list is the
            // tone index, the same for body and heads.
            for (const char* cls : BODY_CLASSES)
                set[cls] = skin_tex(t);
            body_tex.push_back(set);
            head_texs.push_back({{"heads_1", head_tex(t)}});
        }
        cfg["body"] = body_tex;
        cfg["heads"] = head_texs;
        Json faces = {
            {"beards", Json::object()}, {"eyebrown", Json::object()}, {"makeup", Json::object()}};
        // Features of both genders are stored for each skin. The gender filter is applied only in
        // feature_row, when the catalogs are built.
        for (const auto& f : features())
            faces[f.cls][f.name] = feature_tex(f.name);
        cfg["faceshapes"] = faces;
        Json hairs = Json::object();
        auto styles = hair_styles(female, reduced);
        for (size_t i = 0; i < styles.size(); i++) {
            // The key combines the style number, counted from 1, with the colour, but the texture
            // depends on the colour alone, so styles share hair pictures. The creation and barber
            // lists call hair_name with the same arguments to reach these keys.
            for (const auto& c : styles[i].colours)
                hairs[hair_name(int(i + 1), c)] = hair_tex(c);
        }
        cfg["hairs"] = hairs;
        Json clothes = Json::object(), rules = Json::object();
        for (const auto& it : items) {
            clothes[it.type][it.name] = cloth_tex(it.name);
            const Shape* sh = find_shape(it.shape);
            // A garment's modelName is a single string, while a tattoo's is an array of parts. The
            // checker reads the two forms differently, so they are not interchangeable.
            rules[it.type][it.name] = {{"modelName", it.shape}, {"removeParts", sh->remove}};
        }
        cfg["clothes"] = clothes;
        Json tattoo = Json::object(), trules = Json::object();
        for (const auto& a : tattoo_areas()) {
            // Only garments this model has can cover the area.
            Json blockers = Json::array();
            for (const auto& p : a.not_apply) {
                if (std::find(m.parts.begin(), m.parts.end(), p) != m.parts.end())
                    blockers.push_back(p);
            }
            for (const auto& d : tattoo_designs()) {
                tattoo[a.id][d.name] = tattoo_tex(d.name);
                trules[a.id][d.name] = {{"modelName", Json::array({a.part})},
                                        {"notApply", blockers}};
            }
        }
        cfg["tattoo"] = tattoo;
        config[s.id] = cfg;
        manage[s.id] = {{"clothes", rules}, {"tattoo", trules}};
    }
    db["skins"] = skins;
    db["models"] = mdl;
    db["default_clothes"] = defaults;
    db["body_class"] = body_class;
    db["clothes_config"] = config;
    db["clothes_manage"] = manage;

    Json create_cat, create_sub, store_cat, store_sub, acc_cat, acc_sub, barber_cat, barber_sub,
        tattoo_cat;
    for (const char* g : {"male", "female"}) {
        bool female = std::string(g) == "female";
        // The catalogs are built from casual items only, so police garments appear in the skin
        // blocks but in no shop.
        auto items = items_for(false, female, reduced);
        auto styles = hair_styles(female, reduced);

        create_cat[g] = Json::array({{{"Type", "faceshapes"}},
                                     {{"Type", "clothes"}},
                                     {{"Type", "backpack"}},
                                     {{"Type", "glasses"}}});
        Json heads = Json::array();
        for (int h = 1; h <= HEAD_SHAPES; h++)
            heads.push_back(choice("head", std::to_string(h), "heads", 0, false));
        Json faces = Json::array({{{"Name", "Formato do rosto"}, {"Table", heads}}});
        faces.push_back(feature_row("eyebrown", "Sobrancelhas", female, false));
        faces.push_back(female ? feature_row("makeup", "Maquiagem", female, false)
                               : feature_row("beards", "Barba", female, false));
        Json clothes = Json::array();
        for (const char* type : {"t-shirts", "pants", "boot"}) {
            for (auto& row : item_rows(items, type, false))
                clothes.push_back(row);
        }
        Json tones = Json::array();
        for (const auto& t : TONES)
            tones.push_back({t.r, t.g, t.b});
        Json hairs = Json::array();
        for (size_t i = 0; i < styles.size(); i++) {
            Json variants = Json::array();
            for (const auto& c : styles[i].colours)
                variants.push_back({{"name", hair_name(int(i + 1), c)}});
            hairs.push_back(variants);
        }
        create_sub[g] = {{"faceshapes", faces},
                         {"clothes", clothes},
                         {"backpack", item_rows(items, "backpack", false)},
                         {"glasses", item_rows(items, "glasse", false)},
                         {"tones", tones},
                         {"hairs", hairs}};

        // type names the tab and is the key of its rows, whereas cloth holds item types, which can
        // differ: the "glasses" tab takes "glasse" items, and "others" joins four types in the
        // order given.
        struct Cat {
            const char* type;
            const char* name;
            std::vector<const char*> cloth;  // cloth types whose rows the tab holds
        };
        const Cat store[] = {{"t-shirts", "Camisetas", {"t-shirts"}},
                             {"pants", "Calças", {"pants"}},
                             {"boot", "Calçados", {"boot"}},
                             {"vest", "Coletes", {"vest"}},
                             {"belt", "Cintos", {"belt"}}};
        const Cat acc[] = {{"hat", "Bonés e gorros", {"hat"}},
                           {"glasses", "Óculos", {"glasse"}},
                           {"clock", "Relógios", {"clock"}},
                           {"others", "Outros", {"mask", "necklace", "ear", "backpack"}}};
        auto fill = [&](const Cat* cats, size_t n, Json& cat, Json& sub) {
            cat[g] = Json::array();
            sub[g] = Json::object();
            for (size_t i = 0; i < n; i++) {
                cat[g].push_back({{"Type", cats[i].type}, {"Name", cats[i].name}});
                Json rows = Json::array();
                for (const char* type : cats[i].cloth) {
                    for (auto& row : item_rows(items, type, true))
                        rows.push_back(row);
                }
                sub[g][cats[i].type] = rows;
            }
        };
        fill(store, std::size(store), store_cat, store_sub);
        fill(acc, std::size(acc), acc_cat, acc_sub);

        barber_cat[g] = Json::array({{{"Type", "hair"}, {"Name", "Cabelo"}}});
        Json colours = Json::array();
        for (size_t i = 0; i < styles.size(); i++) {
            Json variants = Json::array();
            // The price rises by 20 per style and 10 per colour, both counted from 0. The third
            // style in its second colour costs 80 + 2 * 20 + 1 * 10 = 130.
            for (size_t k = 0; k < styles[i].colours.size(); k++)
                variants.push_back({{"hairName", hair_name(int(i + 1), styles[i].colours[k])},
                                    {"price", 80 + int(i) * 20 + int(k) * 10}});
            colours.push_back(variants);
        }
        barber_sub[g] = {{"hairs_colors", colours}};
        // Adds a tab and its rows together so that the Type and the row key agree. It must run
        // after barber_cat[g] and barber_sub[g] are assigned above, since those assignments
        // replace the whole value.
        auto barber_tab = [&](const char* type, const char* name, const char* label) {
            barber_cat[g].push_back({{"Type", type}, {"Name", name}});
            barber_sub[g][type] = Json::array({feature_row(type, label, female, true)});
        };
        if (!female) barber_tab("beards", "Barba", "Barba");
        barber_tab("eyebrown", "Sobrancelhas", "Sobrancelhas");
        if (female) barber_tab("makeup", "Maquiagem", "Maquiagem");

        tattoo_cat[g] = Json::array();
        for (const auto& a : tattoo_areas()) {
            Json t = Json::array();
            // The area id is the choice's type, matching the tattoo keys in clothes_manage. A
            // design costs the same in each area.
            for (const auto& d : tattoo_designs())
                t.push_back(choice(a.id, d.name, "tattoo", d.price, true));
            tattoo_cat[g].push_back({{"Name", a.label}, {"Table", t}});
        }
    }
    db["create"] = {{"categories", create_cat}, {"subCategories", create_sub}};
    db["clothing_store"] = {{"categories", store_cat}, {"subCategories", store_sub}};
    db["acessorie_store"] = {{"categories", acc_cat}, {"subCategories", acc_sub}};
    db["barber_shop"] = {{"categories", barber_cat}, {"subCategories", barber_sub}};
    db["tattoo_studio"] = {{"categories", tattoo_cat}};
    return db;
}

std::vector<TextureJob> texture_jobs(bool reduced) {
    std::vector<TextureJob> jobs;
    for (int t = 0; t < 6; t++) {
        // The path carries the tone counted from 1 but the argument stays counted from 0:
        // "skin_tone1" is drawn with argument "0".
        jobs.push_back(
            {texture_rel("skin_tone" + std::to_string(t + 1)), "skin", std::to_string(t)});
        jobs.push_back(
            {texture_rel("head_tone" + std::to_string(t + 1)), "head", std::to_string(t)});
    }
    // Jobs come from the full colour table, not from the styles, so a colour used by a style must
    // also be listed in hair_colours() to get a picture.
    for (const auto& c : hair_colours())
        jobs.push_back({texture_rel("hair_" + c.id), "hair", c.id});
    for (const auto& f : features())
        jobs.push_back({texture_rel("face/" + f.name), "feature", f.name});
    for (const auto& d : tattoo_designs())
        jobs.push_back({texture_rel("tattoo/" + d.name), "tattoo", d.name});
    for (const auto& it : casual_items(reduced))
        jobs.push_back({texture_rel("cloth/" + it.name), "cloth", it.name});
    for (const auto& it : police_items(reduced))
        jobs.push_back({texture_rel("cloth/" + it.name), "police", it.name});
    return jobs;
}

}  // namespace vel::chargen
