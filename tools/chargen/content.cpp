/*
 * Holds fixed lookup tables for character content and expands two compact ones into flat item
 * lists. casual_items crosses garment lines with their colours, and police_items crosses
 * corporations with uniform pieces; both tie each item to a mesh by a part name from shapes().
 * Tables refer to one another by plain strings, so a renamed id has to be changed wherever it is
 * used. The getters build their table on first call and return the same object afterwards, while
 * the item and hair style functions build a new list per call and shorten it when reduced is set.
 */
#include "tools/chargen/content.h"

namespace vel::chargen {

// Const objects at namespace scope are private to their source file unless declared extern first,
// so the header's extern declarations are what let other files link to these arrays. The size is
// part of the type, so adding an entry means changing the count here and in the header.
const std::array<Rgb, 6> TONES = {Rgb{246, 214, 189}, Rgb{234, 189, 157}, Rgb{214, 163, 120},
                                  Rgb{184, 128, 88},  Rgb{137, 88, 58},   Rgb{92, 58, 38}};

const std::array<const char*, 17> CORPS = {
    "pmerj", "rota", "bope", "recom",    "pcerj",    "pf",        "prf", "eb",      "goe",
    "psp",   "gnr",  "inem", "bombeiro", "maritima", "municipal", "mec", "training"};

const std::array<const char*, 9> BODY_CLASSES = {
    "torso", "hips", "neck", "upperarms", "forearms", "hands", "thighs", "calves", "feet"};

// The key also becomes the model's file name and its index in the map that generate() fills, so
// two rows with the same key would overwrite each other.
const std::vector<ModelSpec>& model_specs() {
    static const std::vector<ModelSpec> s = {{"male", false, false},
                                             {"female", true, false},
                                             {"police_male", false, true},
                                             {"police_female", true, true}};
    return s;
}

// The third column lists the parts taken away while the garment is worn: a jacket removes torso,
// upper arms and forearms, a tshirt only the torso, a cap nothing. Rows that stop early keep the
// defaults, not police and for both genders; skirt has to spell out false to reach its gender 2.
// Part names must stay unique, because find_shape stops at the first match.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> s = {
        {"tshirt", "t-shirts", {"body_torso"}},
        {"longsleeve", "t-shirts", {"body_torso", "body_upperarms"}},
        {"tanktop", "t-shirts", {"body_torso"}},
        {"jacket", "t-shirts", {"body_torso", "body_upperarms", "body_forearms"}},
        {"jeans", "pants", {"body_hips", "body_thighs", "body_calves"}},
        {"shorts", "pants", {"body_hips"}},
        {"skirt", "pants", {"body_hips"}, false, 2},
        {"sneakers", "boot", {"body_feet"}},
        {"boots", "boot", {"body_feet"}},
        {"cap", "hat", {}},
        {"beanie", "hat", {}},
        {"glasses", "glasse", {}},
        {"bandana", "mask", {"body_beards"}},
        {"chain", "necklace", {}},
        {"watch", "clock", {}},
        {"earrings", "ear", {}},
        {"backpack", "backpack", {}},
        {"vest", "vest", {}},
        {"belt", "belt", {}},
        {"police_shirt", "t-shirts", {"body_torso", "body_upperarms", "body_forearms"}, true},
        {"police_shirt_short", "t-shirts", {"body_torso"}, true},
        {"police_pants", "pants", {"body_hips", "body_thighs", "body_calves"}, true},
        {"police_boots", "boot", {"body_feet"}, true},
        {"police_vest", "vest", {}, true},
        {"police_belt", "belt", {}, true},
        {"police_beret", "hat", {}, true},
        {"police_cap", "hat", {}, true},
    };
    return s;
}

// Exact, case-sensitive search from the top of the table. The pointer refers into the static
// vector, which is const after it is built, so it stays valid for callers and must not be freed.
// An unknown part gives nullptr.
const Shape* find_shape(const std::string& part) {
    for (const auto& s : shapes()) {
        if (s.part == part) return &s;
    }
    return nullptr;
}

namespace {

// A named base colour for casual clothes. The id is also the suffix of the item name, so renaming
// one renames the items that use it.
struct Colour {
    const char* id;
    Rgb rgb;
};
const Colour COLOURS[] = {
    {"white", {236, 236, 232}}, {"black", {34, 34, 38}},    {"red", {176, 38, 42}},
    {"blue", {40, 78, 160}},    {"green", {52, 118, 70}},   {"yellow", {226, 186, 58}},
    {"grey", {128, 130, 134}},  {"pink", {222, 130, 166}},  {"brown", {110, 74, 48}},
    {"navy", {30, 42, 78}},     {"beige", {206, 184, 146}}, {"orange", {222, 118, 44}}};

// An id that is not in COLOURS gives mid grey instead of an error, so a misspelt colour shows up
// only as a grey garment that still carries the misspelt name.
Rgb colour(const char* id) {
    for (const auto& c : COLOURS) {
        // Wrapping one side in std::string compares the characters; two const char* would compare
        // addresses.
        if (std::string(c.id) == id) return c.rgb;
    }
    return {128, 128, 128};
}

}  // namespace

// Makes one item for each colour of each line. Reduced mode keeps all the lines but only their
// first two colours, so the order of a colour list decides what remains.
std::vector<Item> casual_items(bool reduced) {
    struct Line {
        // Must be a part in shapes(): the result of find_shape is dereferenced below without a
        // null check.
        const char* shape;
        // Prefix of the item name, so it must differ between lines even where the mesh is shared:
        // jeans, trousers and camo_pants all use the jeans shape.
        const char* id;
        const char* row;
        Pattern pattern;
        std::vector<const char*> colours;
        int price;
        // Same coding as in Shape. It is copied to the item from here, not from the shape, so the
        // skirt states its 2 in both tables.
        int gender;
    };
    const Line lines[] = {
        {"tshirt",
         "tshirt",
         "Camiseta",
         Pattern::Solid,
         {"white", "black", "red", "blue", "green", "yellow"},
         60,
         0},
        {"tshirt",
         "tshirt_print",
         "Camiseta estampada",
         Pattern::Print,
         {"white", "grey", "navy"},
         95,
         0},
        {"longsleeve",
         "longsleeve",
         "Manga longa",
         Pattern::Stripes,
         {"navy", "red", "grey", "green"},
         110,
         0},
        {"tanktop",
         "tanktop",
         "Regata",
         Pattern::Knit,
         {"white", "black", "pink", "orange"},
         45,
         0},
        {"jacket", "jacket", "Jaqueta", Pattern::Leather, {"black", "brown", "beige"}, 380, 0},
        {"jacket", "hoodie", "Moletom", Pattern::Knit, {"grey", "red", "navy"}, 220, 0},
        {"jeans", "jeans", "Calça jeans", Pattern::Denim, {"blue", "black", "grey"}, 140, 0},
        {"jeans", "trousers", "Calça social", Pattern::Solid, {"black", "beige", "navy"}, 180, 0},
        {"jeans", "camo_pants", "Calça camuflada", Pattern::Camo, {"green", "beige"}, 160, 0},
        {"shorts", "shorts", "Bermuda", Pattern::Checks, {"blue", "red", "beige"}, 70, 0},
        {"skirt", "skirt", "Saia", Pattern::Solid, {"black", "pink", "red", "navy"}, 120, 2},
        {"sneakers",
         "sneakers",
         "Tênis",
         Pattern::Solid,
         {"white", "black", "red", "blue"},
         150,
         0},
        {"boots", "boots", "Botas", Pattern::Leather, {"brown", "black"}, 260, 0},
        {"cap", "cap", "Boné", Pattern::Solid, {"red", "black", "blue", "white"}, 55, 0},
        {"beanie", "beanie", "Gorro", Pattern::Knit, {"grey", "black", "orange"}, 40, 0},
        {"glasses", "glasses", "Óculos", Pattern::Metal, {"black", "brown", "yellow"}, 90, 0},
        {"bandana", "bandana", "Bandana", Pattern::Print, {"red", "black", "navy"}, 30, 0},
        {"chain", "chain", "Corrente", Pattern::Metal, {"yellow", "grey"}, 450, 0},
        {"watch", "watch", "Relógio", Pattern::Metal, {"grey", "yellow", "black"}, 320, 0},
        {"earrings", "earrings", "Brincos", Pattern::Metal, {"yellow", "grey"}, 150, 0},
        {"backpack",
         "backpack",
         "Mochila",
         Pattern::Solid,
         {"black", "red", "blue", "green"},
         130,
         0},
        {"vest", "vest", "Colete", Pattern::Knit, {"black", "brown", "grey"}, 170, 0},
        {"belt", "belt", "Cinto", Pattern::Leather, {"black", "brown"}, 65, 0},
    };
    std::vector<Item> out;
    for (const auto& l : lines) {
        // The min keeps the loop inside the list if a line has a single colour.
        size_t n = reduced ? std::min<size_t>(2, l.colours.size()) : l.colours.size();
        for (size_t i = 0; i < n; i++) {
            const Rgb c1 = colour(l.colours[i]);
            // Denim gets a fixed pale second colour; other patterns get a third of the base,
            // rounded down per channel, so white {236, 236, 232} gives {78, 78, 77}. The divisor
            // is a uint8_t because glm wants the scalar to have the vector's component type.
            const Rgb c2 = l.pattern == Pattern::Denim ? Rgb{220, 220, 230} : Rgb(c1 / uint8_t(3));
            // Each further colour costs 5 more: tshirt_white is 60, tshirt_black 65 and
            // tshirt_yellow, the sixth, 85.
            out.push_back({.name = std::string(l.id) + "_" + l.colours[i],
                           .type = find_shape(l.shape)->type,
                           .shape = l.shape,
                           .row = l.row,
                           .pattern = l.pattern,
                           .c1 = c1,
                           .c2 = c2,
                           .price = l.price + int(i) * 5,
                           .gender = l.gender});
        }
    }
    return out;
}

// Walks the corporations and adds shirt, trousers, boots and belt for each one, then vest and hat
// where the conditions allow. All prices are 0.
std::vector<Item> police_items(bool reduced) {
    // Colours of each corporation: shirt, trousers, accent.
    struct Corp {
        const char* id;
        Rgb shirt, pants, accent;
        // The beret flag does more than pick the hat: it also gives the corporation a vest.
        bool short_sleeve, beret;
    };
    // Order matters in reduced mode, which keeps the first three rows and the template.
    const Corp corps[] = {
        {"pmerj", {96, 126, 168}, {34, 46, 82}, {200, 40, 40}, false, true},
        {"rota", {92, 96, 84}, {58, 60, 52}, {200, 40, 40}, false, true},
        {"bope", {30, 30, 32}, {28, 28, 30}, {200, 200, 200}, false, true},
        {"recom", {70, 78, 70}, {44, 50, 44}, {220, 180, 60}, false, false},
        {"pcerj", {30, 32, 40}, {40, 42, 50}, {230, 200, 60}, false, false},
        {"pf", {24, 28, 36}, {24, 28, 36}, {230, 190, 70}, false, false},
        {"prf", {210, 190, 120}, {40, 52, 90}, {240, 210, 60}, true, false},
        {"eb", {104, 112, 74}, {96, 102, 68}, {60, 64, 40}, false, true},
        {"goe", {34, 38, 44}, {34, 38, 44}, {180, 40, 40}, false, true},
        {"psp", {38, 56, 96}, {32, 40, 70}, {220, 220, 220}, false, false},
        {"gnr", {90, 100, 70}, {70, 76, 56}, {200, 170, 80}, false, true},
        {"inem", {230, 200, 40}, {40, 44, 60}, {240, 240, 240}, true, false},
        {"bombeiros", {170, 40, 34}, {40, 36, 36}, {230, 200, 50}, false, false},
        {"maritima", {236, 236, 240}, {28, 36, 70}, {40, 60, 120}, true, false},
        {"municipal", {60, 90, 150}, {40, 44, 60}, {240, 200, 60}, true, false},
        {"mec", {200, 90, 30}, {50, 54, 62}, {230, 230, 230}, true, false},
        {"training", {230, 120, 40}, {40, 44, 50}, {240, 240, 240}, true, false},
        {"template", {120, 126, 134}, {50, 54, 62}, {200, 200, 200}, false, false},
    };
    std::vector<Item> out;
    // The type is passed by hand here, not looked up through find_shape, so it must agree with the
    // type that shapes() gives for the same part. Gender is left at its default, both.
    auto add = [&](std::string name, const char* type, const char* shape, const char* row,
                   Pattern p, Rgb c1, Rgb c2, int price) {
        out.push_back({.name = std::move(name),
                       .type = type,
                       .shape = shape,
                       .row = row,
                       .pattern = p,
                       .c1 = c1,
                       .c2 = c2,
                       .price = price});
    };
    int count = 0;
    for (const auto& c : corps) {
        bool tpl = std::string(c.id) == "template";
        // The template is tested before the counter, so it is never skipped and uses up no place.
        // Reduced mode passes pmerj, rota and bope with count at 0, 1 and 2, skips the following
        // rows, and still reaches the template at the end.
        if (reduced && !tpl && count++ >= 3) continue;
        std::string id = c.id;
        // The sleeve length changes what the body loses: police_shirt removes torso, upper arms
        // and forearms, police_shirt_short only the torso.
        add("camisa_" + id, "t-shirts", c.short_sleeve ? "police_shirt_short" : "police_shirt",
            "Camisas", Pattern::Solid, c.shirt, c.accent, 0);
        add("calca_" + id, "pants", "police_pants", "Calças", Pattern::Solid, c.pants, c.accent, 0);
        add("bota_" + id, "boot", "police_boots", "Botas", Pattern::Leather, {26, 26, 28},
            {60, 60, 60}, 0);
        add("cinto_" + id, "belt", "police_belt", "Cinto", Pattern::Leather, {30, 30, 32}, c.accent,
            0);
        // Some corporations have no vest or hat of their own and borrow the template's.
        if (tpl || c.beret || id == "pf" || id == "pcerj")
            add("colete_" + id, "vest", "police_vest", "Colete", Pattern::Camo, c.pants, c.shirt,
                0);
        // Only the template gets here without a beret, so it alone uses police_cap, in its trouser
        // colour. The others get a beret in their accent colour.
        if (tpl || c.beret)
            add("boina_" + id, "hat", c.beret ? "police_beret" : "police_cap", "Boinas / Bonés",
                Pattern::Solid, c.beret ? c.accent : c.pants, c.shirt, 0);
        if (id == "pmerj")  // a second shirt for the busiest corporation
            add("camisa_pmerj_operacional", "t-shirts", "police_shirt_short", "Camisas",
                Pattern::Camo, c.shirt, c.pants, 0);
    }
    // A piece without a corporation: kept in the data, never offered in the locker room.
    add("camisa_civil_1", "t-shirts", "police_shirt_short", "Camisas", Pattern::Solid,
        {200, 200, 200}, {40, 40, 40}, 0);
    return out;
}

const std::vector<HairColour>& hair_colours() {
    static const std::vector<HairColour> c = {
        {"black", {28, 24, 22}}, {"brown", {86, 56, 34}},   {"blonde", {214, 180, 110}},
        {"red", {150, 62, 30}},  {"grey", {170, 168, 164}}, {"pink", {216, 110, 160}}};
    return c;
}

// Reduced mode cuts from the end, so the first entries are the ones that stay: for women long, bob
// and ponytail, each in black and brown. Colour names must exist in hair_colours(), where draw()
// looks them up.
std::vector<HairStyle> hair_styles(bool female, bool reduced) {
    std::vector<std::string> all = {"black", "brown", "blonde", "red", "grey", "pink"};
    std::vector<std::string> four = {"black", "brown", "blonde", "red"};
    std::vector<std::string> three = {"black", "brown", "grey"};
    std::vector<HairStyle> s;
    if (female) {
        s = {{"long", all},  {"bob", four},   {"ponytail", all},
             {"bun", three}, {"afro", three}, {"crop", four}};
    } else {
        s = {{"crop", all}, {"medium", four}, {"quiff", four}, {"afro", three}, {"long", three}};
    }
    if (reduced) {
        // Every list above has at least three entries, so these resizes only shorten; on a shorter
        // list they would append blank styles or colours.
        s.resize(3);
        for (auto& h : s)
            h.colours.resize(2);
    }
    return s;
}

std::string hair_name(int style, const std::string& colour) {
    return "hair_" + std::to_string(style) + "_" + colour;
}

// draw() finds a feature by name alone, without its class, so names must be unique across beards,
// eyebrows and makeup.
const std::vector<Feature>& features() {
    static const std::vector<Feature> f = {
        {"beards", "beard_1", "Barba cheia", 80, 1}, {"beards", "beard_2", "Cavanhaque", 60, 1},
        {"beards", "beard_3", "Bigode", 40, 1},      {"beards", "beard_4", "Barba rala", 50, 1},
        {"eyebrown", "eyebrown_1", "Natural", 0, 0}, {"eyebrown", "eyebrown_2", "Grossa", 25, 0},
        {"eyebrown", "eyebrown_3", "Fina", 25, 0},   {"eyebrown", "eyebrown_4", "Arqueada", 30, 0},
        {"makeup", "makeup_1", "Batom", 45, 0},      {"makeup", "makeup_2", "Sombra", 55, 0},
        {"makeup", "makeup_3", "Blush", 35, 0},
    };
    return f;
}

// The last column holds mesh parts, not item names, so "jacket" also stands for the hoodie and
// "jeans" for trousers and camo_pants. A new shape that covers one of these areas has to be added
// here by hand.
const std::vector<TattooArea>& tattoo_areas() {
    static const std::vector<TattooArea> a = {
        {"arm_l", "Braço esquerdo", "tattoo_arm_l", {"longsleeve", "jacket", "police_shirt"}},
        {"arm_r", "Braço direito", "tattoo_arm_r", {"longsleeve", "jacket", "police_shirt"}},
        {"chest",
         "Peito",
         "tattoo_chest",
         {"tshirt", "longsleeve", "tanktop", "jacket", "vest", "police_shirt", "police_shirt_short",
          "police_vest"}},
        {"back",
         "Costas",
         "tattoo_back",
         {"tshirt", "longsleeve", "tanktop", "jacket", "vest", "backpack", "police_shirt",
          "police_shirt_short", "police_vest"}},
        {"leg_l", "Perna esquerda", "tattoo_leg_l", {"jeans", "skirt", "police_pants"}},
        {"leg_r", "Perna direita", "tattoo_leg_r", {"jeans", "skirt", "police_pants"}},
        {"neck", "Pescoço", "tattoo_neck", {"jacket"}},
    };
    return a;
}

const std::vector<TattooDesign>& tattoo_designs() {
    static const std::vector<TattooDesign> d = {
        {"tribal", "Tribal", 300}, {"rosa", "Rosa", 250},       {"caveira", "Caveira", 350},
        {"ancora", "Âncora", 220}, {"estrela", "Estrela", 180}, {"escrita", "Escrita", 200}};
    return d;
}

std::string asset_path(const std::string& rel) {
    return "assets/" + rel;
}
// The result has no "assets/" prefix. Paths joined to the output directory need this form;
// asset_path adds the prefix for the database.
std::string texture_rel(const std::string& name) {
    return "characters/textures/" + name + ".png";
}

}  // namespace vel::chargen
