#pragma once
// The demo character content as tables: garment shapes (one mesh part each), the items that
// dress them (texture pattern, colours, price), hair styles and colours, face features,
// tattoos, skin tones and the police corporations. The database, the meshes and the textures
// are all generated from these tables, so they cannot disagree.
#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace vel::chargen {

using Rgb = glm::u8vec3;

enum class Pattern { Solid, Stripes, Checks, Denim, Camo, Knit, Leather, Metal, Print };

// A garment mesh: its part name, cloth type and the parts it hides when worn.
struct Shape {
    std::string part;
    std::string type;
    std::vector<std::string> remove;
    bool police = false;
    int gender = 0;  // 0 both, 1 male only, 2 female only
};
const std::vector<Shape>& shapes();
const Shape* find_shape(const std::string& part);

struct Item {
    std::string name;
    std::string type;
    std::string shape;  // part name of the mesh
    std::string row;    // label of the catalog row offering it
    Pattern pattern = Pattern::Solid;
    Rgb c1{200, 200, 200}, c2{40, 40, 40};
    int price = 0;
    int gender = 0;  // as in Shape
};
// Casual items, or the police uniform items (names carry their corporation).
std::vector<Item> casual_items(bool reduced);
std::vector<Item> police_items(bool reduced);

struct HairColour {
    std::string id;
    Rgb rgb;
};
const std::vector<HairColour>& hair_colours();
struct HairStyle {
    std::string kind;  // crop, medium, quiff, afro, long, bob, ponytail, bun
    std::vector<std::string> colours;
};
std::vector<HairStyle> hair_styles(bool female, bool reduced);
std::string hair_name(int style, const std::string& colour);  // "hair_<style>_<colour>"

struct Feature {
    std::string cls;   // "beards", "eyebrown" or "makeup"
    std::string name;  // value stored in the look
    std::string label;
    int price = 0;
    int gender = 0;
};
const std::vector<Feature>& features();

struct TattooArea {
    std::string id, label, part;
    std::vector<std::string> not_apply;  // garment parts that cover the area
};
const std::vector<TattooArea>& tattoo_areas();
struct TattooDesign {
    std::string name, label;
    int price = 0;
};
const std::vector<TattooDesign>& tattoo_designs();

extern const std::array<Rgb, 6> TONES;
extern const std::array<const char*, 17> CORPS;
constexpr int HEAD_SHAPES = 5;

// Body classes of the model and their part names ("body.<class>").
extern const std::array<const char*, 9> BODY_CLASSES;

struct ModelSpec {
    std::string key;
    bool female = false;
    bool police = false;
};
const std::vector<ModelSpec>& model_specs();

// Paths as the database writes them, and the file they name under the asset root.
std::string asset_path(const std::string& rel);    // "assets/" + rel
std::string texture_rel(const std::string& name);  // "characters/textures/<name>.png"

}  // namespace vel::chargen
