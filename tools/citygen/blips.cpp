/*
 * Gives every blip category one index and writes it out twice: as a position in the JSON's
 * category list and as a cell of the icon atlas. The known kinds are registered first, then the
 * plan's spot kinds, then any kind first met while walking the named points, so the atlas can be
 * sized and drawn only after that walk. Names without a table entry get a caption made from the
 * key and a colour seeded by it.
 */
#include "tools/citygen/blips.h"

#include <cmath>
#include <map>

#include "game/world/asset_layout.h"
#include "tools/citygen/noise.h"
#include "tools/citygen/png.h"

namespace vel::citygen {
namespace {

// Both values also go into the JSON, which lets a reader find an icon from its category index:
// cell 10 is column 2 of row 1, with its corner at pixel 128, 64.
constexpr int CELL = 64, COLS = 8;

// The key is a point's kind with its prefix, such as "spot:banco". Colour components run from 0 to
// 1, since draw_icon scales them by 255 into bytes.
struct Cat {
    std::string key, label;
    int prio;
    glm::dvec3 color;
};

// Known kinds with their captions; other kinds get their own name as caption.
const Cat KNOWN[] = {
    {"spawn", "Local de nascimento", 3, {0.2, 0.6, 0.95}},
    {"job", "Emprego", 2, {0.95, 0.6, 0.1}},
    {"fuel", "Posto de gasolina", 2, {0.9, 0.2, 0.2}},
    {"place:clothing", "Loja de Roupas", 1, {0.28, 0.47, 0.99}},
    {"place:barber", "Barbearia", 1, {0.95, 0.75, 0.2}},
    {"place:tattoo", "Loja de Tatuagem", 1, {0.85, 0.25, 0.55}},
    {"spot:banco", "Banco", 3, {0.15, 0.65, 0.3}},
    {"spot:hospital", "Hospital", 3, {0.95, 0.3, 0.35}},
    {"spot:policia", "Delegacia", 3, {0.15, 0.3, 0.8}},
    {"spot:loja", "Loja", 2, {0.3, 0.75, 0.85}},
    {"spot:garagem", "Garagem", 2, {0.5, 0.5, 0.55}},
    {"spot:concessionaria", "Concessionária", 2, {0.75, 0.35, 0.9}},
    {"spot:mercado_negro", "Mercado negro", 1, {0.2, 0.2, 0.22}},
    {"spot:mecanica", "Mecânica", 2, {0.55, 0.4, 0.25}},
    {"spot:farmacia", "Farmácia", 2, {0.2, 0.8, 0.5}},
    {"spot:armas", "Loja de Armas", 2, {0.45, 0.15, 0.15}},
    {"spot:bau", "Baú", 1, {0.6, 0.45, 0.2}},
    {"spot:emprego", "Agência de Empregos", 2, {0.95, 0.55, 0.15}},
};

// 5 x 7 capitals for the icon glyphs.
const char* glyph(char c) {
    // One string per letter in alphabetical order, 35 characters each: seven rows of five from the
    // top, where '1' is a drawn pixel.
    static const char* G[26] = {
        "01110100011000111111100011000110001", "11110100011000111110100011000111110",
        "01110100011000010000100001000101110", "11110100011000110001100011000111110",
        "11111100001000011110100001000011111", "11111100001000011110100001000010000",
        "01110100011000010111100011000101111", "10001100011000111111100011000110001",
        "01110001000010000100001000010001110", "00111000100001000010000101001001100",
        "10001100101010011000101001001010001", "10000100001000010000100001000011111",
        "10001110111010110101100011000110001", "10001110011010110011100011000110001",
        "01110100011000110001100011000101110", "11110100011000111110100001000010000",
        "01110100011000110001101011001001101", "11110100011000111110101001001010001",
        "01111100001000001110000010000111110", "11111001000010000100001000010000100",
        "10001100011000110001100011000101110", "10001100011000110001100010101000100",
        "10001100011000110101101011010101010", "10001100010101000100010101000110001",
        "10001100010101000100001000010000100", "11111000010001000100010001000011111"};
    // Only unaccented letters have a glyph. Anything else, including the first byte of a
    // multi-byte character, gives null, and draw_icon then leaves the disc without a letter.
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c < 'A' || c > 'Z') return nullptr;
    return G[c - 'A'];
}

void draw_icon(Image& img, int cell, const Cat& cat) {
    int ox = (cell % COLS) * CELL, oy = (cell / COLS) * CELL;
    Image icon = make_image(CELL, CELL, 4, std::array<uint8_t, 4>{0, 0, 0, 0}.data());
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t shadow[4] = {0, 0, 0, 110};
    uint8_t fill[4] = {uint8_t(cat.color.r * 255), uint8_t(cat.color.g * 255),
                       uint8_t(cat.color.b * 255), 255};
    // The order matters, as each disc covers the one before. Radius 24 over radius 28 leaves a
    // white ring 4 px wide, and the shadow shows at the lower right because its centre is shifted
    // by 1 and 2 px.
    fill_disc(icon, 33, 34, 28, shadow);
    fill_disc(icon, 32, 32, 28, white);
    fill_disc(icon, 32, 32, 24, fill);
    // First letter of the caption, 4 px per font pixel.
    if (const char* g = glyph(cat.label.empty() ? '?' : cat.label[0]))
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (g[y * 5 + x] == '1')
                    fill_rect(icon, 22 + x * 4, 18 + y * 4, 26 + x * 4, 22 + y * 4, white);
    // Copies all four channels as they are, so the cell's transparent corners reach the atlas too.
    for (int y = 0; y < CELL; ++y)
        for (int x = 0; x < CELL; ++x)
            for (int k = 0; k < 4; ++k)
                img.at(ox + x, oy + y)[k] = icon.at(x, y)[k];
}

std::string caption_of(const std::string& key) {
    // Drops everything up to the first colon, or nothing when there is none: "spot:posto_norte"
    // becomes "Posto norte".
    std::string s = key.substr(key.find(':') == std::string::npos ? 0 : key.find(':') + 1);
    for (char& c : s)
        if (c == '_') c = ' ';
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 32);
    return s;
}

}  // namespace

bool write_blips(WorldOut& out, const CityPlan& plan) {
    std::vector<Cat> cats;
    std::map<std::string, int> index;
    // Returns the index of a key's category and adds the category on first sight, so asking again
    // for the same key never makes a second entry.
    auto cat_of = [&](const std::string& key) {
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        Cat c{key, caption_of(key), 2, {0.5, 0.5, 0.5}};
        for (const Cat& k : KNOWN)
            if (k.key == key) c = k;
        // Plain grey doubles as the mark for "not in the table", so a known kind must not use
        // exactly 0.5 for all three components. Seeding from the key gives a kind the same colour
        // whatever else the plan holds.
        if (c.color == glm::dvec3(0.5)) {
            Rng rng(hash_str(key));
            c.color = {rng.range(0.2, 0.95), rng.range(0.2, 0.95), rng.range(0.2, 0.95)};
        }
        index[key] = int(cats.size());
        cats.push_back(c);
        return int(cats.size() - 1);
    };
    // They take indexes 0 to 17 and get an icon even when no point uses them.
    for (const Cat& k : KNOWN)
        cat_of(k.key);  // fixed order for the known kinds
    for (const std::string& kind : plan.spot_kinds)
        cat_of("spot:" + kind);
    Json blips = Json::array();
    for (const NamedPoint& p : plan.points) {
        // An empty key marks a point that has no blip; the rfind calls at position 0 test for a
        // prefix.
        std::string key;
        if (p.kind == "spawn" || p.kind == "job" || p.kind == "fuel" ||
            p.kind.rfind("spot:", 0) == 0 || p.kind.rfind("place:", 0) == 0)
            key = p.kind;
        if (key.empty()) continue;
        int c = cat_of(key);
        // Spawns and jobs show their own label, other kinds the category's caption, which also
        // stands in for an empty label.
        std::string name = p.kind == "spawn" || p.kind == "job" ? p.label : cats[size_t(c)].label;
        if (name.empty()) name = cats[size_t(c)].label;
        // Positions are rounded to a tenth, and z changes sign, so the second coordinate grows as
        // world z falls.
        blips.push_back(Json::array(
            {std::round(p.pos.x * 10) / 10, std::round(-p.pos.z * 10) / 10, 1.0, c, name}));
    }
    Json cj = Json::array();
    for (const Cat& c : cats) {
        Json o = Json::object();
        o["prio"] = c.prio;
        o["label"] = c.label;
        cj.push_back(std::move(o));
    }
    Json doc = Json::object();
    doc["cell"] = CELL;
    doc["cols"] = COLS;
    doc["cats"] = std::move(cj);
    doc["blips"] = std::move(blips);
    // Rounds up to whole rows: 18 categories give (18 + 7) / 8 = 3.
    int rows = (int(cats.size()) + COLS - 1) / COLS;
    Image atlas = make_image(CELL * COLS, CELL * std::max(1, rows), 4,
                             std::array<uint8_t, 4>{0, 0, 0, 0}.data());
    for (size_t i = 0; i < cats.size(); ++i)
        draw_icon(atlas, int(i), cats[i]);
    // The first result is kept, and tested after the second call, so a failed JSON write does not
    // stop the atlas from being written.
    bool ok = out.write_file(layout::BLIPS, json_dump(doc, 1));
    return out.write_file(layout::BLIP_ATLAS, encode_png(atlas)) && ok;
}

}  // namespace vel::citygen
