// The catalog on a small hand-made database with round prices: tabs per mode (broken sections
// left out), prices and cart lines, the hair rows, the police corporations and their template
// fallback; and the menu's stepper arithmetic and amount format.
#include <gtest/gtest.h>

#include "game/characters/appearance.h"
#include "game/custom/custom_catalog.h"
#include "game/custom/custom_menu.h"
#include "tests/game/custom/custom_fixture.h"

namespace vel {
namespace {

// Skins 7 and 9 are the civilian male and female, 271 and 272 their police counterparts. Faulty
// entries sit among good ones on purpose: a bare string in a list, an object or string where a
// list belongs, a category without a section, a choice without a slot and one with a very long
// name. Prices differ within each row, so a wrong pick shows up in a total.
const char* DATA = R"({
  "skins": {"7": {"type": "male", "model": "m"}, "9": {"type": "female", "model": "f"},
            "271": {"type": "male", "genre": "police", "model": "m"},
            "272": {"type": "female", "genre": "police", "model": "f"}},
  "default_clothes": {
    "7": {"clothes": [{"clotheType": "t-shirts", "clotheName": "tee_a"},
                      {"clotheType": "pants", "clotheName": "jeans_a"}]},
    "271": {"clothes": [{"clotheType": "t-shirts", "clotheName": "camisa_template"},
                        {"clotheType": "pants", "clotheName": "calca_template"}]}},
  "clothes_manage": {
    "7": {"tattoo": {"arm_l": {"rose": {"modelName": ["arm"], "notApply": []}}}},
    "271": {"clothes": {
      "t-shirts": {"camisa_pmerj": {}, "camisa_bombeiros_1": {}, "camisa_template": {},
                   "camisa_civil": {}},
      "pants": {"calca_template": {}},
      "hat": {"boina_pmerj": {}, "boina_bombeiro": {}}}},
    "272": {"clothes": {"t-shirts": {"shirt_x_y": {}}}}},
  "create": {
    "categories": {"male": [{"Type": "faceshapes"}, {"Type": "clothes"}, {"Type": "weird"},
                            {"Type": "backpack"}, "junk"]},
    "subCategories": {"male": {
      "faceshapes": [{"Name": "Formato do rosto", "Table": [
          {"clotheType": "head", "clotheName": "1", "namePart": "heads"},
          {"clotheType": "head", "clotheName": "2", "namePart": "heads"},
          {"clotheType": "head", "clotheName": "3", "namePart": "heads"}]}],
      "clothes": [{"Name": "Camiseta", "Table": [
          {"clotheType": "t-shirts", "clotheName": "tee_a", "price": 60}]}],
      "backpack": {"not": "a list"},
      "tones": [[255, 220, 200], [120, 80, 60], "bad"],
      "hairs": [[{"name": "h1_black"}, {"name": "h1_brown"}]]}}},
  "clothing_store": {
    "categories": {"male": [{"Type": "t-shirts", "Name": "Camisetas"},
                            {"Type": "pants", "Name": "Calças"},
                            {"Type": "broken", "Name": "Quebrada"},
                            {"Type": "missing", "Name": "Faltando"}]},
    "subCategories": {"male": {
      "t-shirts": [{"Name": "Camiseta", "Table": [
          {"clotheType": "t-shirts", "clotheName": "tee_a", "price": 60},
          {"clotheType": "t-shirts", "clotheName": "tee_b", "price": 95},
          {"clotheName": "no_type", "price": 1},
          {"clotheType": "t-shirts", "clotheName": "an_item_name_much_longer_than_any_server_would_relay_to_the_others"}]}],
      "pants": [{"Name": "Calça", "Table": [
          {"clotheType": "pants", "clotheName": "jeans_a", "price": 140},
          {"clotheType": "pants", "clotheName": "jeans_b", "price": 180}]}],
      "broken": "not a list"}}},
  "acessorie_store": {"categories": "garbage"},
  "barber_shop": {
    "categories": {"male": [{"Type": "hair", "Name": "Cabelo"}, {"Type": "beards", "Name": "Barba"}]},
    "subCategories": {"male": {
      "hairs_colors": [[{"hairName": "h1_black", "price": 80}, {"hairName": "h1_brown", "price": 90}],
                       [{"hairName": "h2_black", "price": 100}, {"hairName": "h2_brown", "price": 110},
                        {"hairName": "h2_red", "price": 120}]],
      "beards": [{"Name": "Barba", "Table": [
          {"clotheType": "beards", "clotheName": "beard_1", "namePart": "faceshapes", "price": 80}]}]}}},
  "tattoo_studio": {"categories": {"male": [{"Name": "Braço esquerdo", "Table": [
      {"clotheType": "arm_l", "clotheName": "rose", "namePart": "tattoo", "price": 300}]}]}}
})";

// The database file is written once for the suite, but the tree is selected again before each
// test, because one test below switches to another tree.
class Catalog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = test::custom_scratch() + "/catalog";
        test::put_file(root_ + "/custom/custom_data.json", DATA);
    }
    void SetUp() override { test::use_tree(root_); }

    // A screen state in a mode over the default male look.
    CatalogState state(const std::string& mode) {
        // opening is the look the cart compares against and work is the one the rows change; they
        // start equal. The catalog writes into this object, so it must live as long as the catalog
        // and its rows.
        CatalogState s;
        s.mode = mode;
        s.gender = "male";
        s.opening = Appearance::default_for("male");
        s.work = s.opening;
        return s;
    }
    static inline std::string root_;
};

std::vector<std::string> names(const std::vector<MenuTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& t : tabs)
        out.push_back(t.name);
    return out;
}

TEST_F(Catalog, TabsPerModeLeaveBrokenSectionsOut) {
    struct Case {
        const char* mode;
        std::vector<std::string> tabs;
        std::vector<std::string> focus;
    } cases[] = {
        {"create", {"Rosto", "Roupas", ""}, {"face", "body", "body"}},
        {"clothing", {"Camisetas", "Calças"}, {"body", "legs"}},
        {"acessorie", {}, {}},
        {"barber", {"Cabelo", "Barba"}, {"face", "face"}},
        {"tattoo", {"Tatuagens"}, {"body"}},
        {"police",
         {"Corporação", "Boinas / Bonés", "Camisas", "Calças"},
         {"body", "face", "torso", "legs"}},
        {"nonsense", {}, {}},
    };
    // A section that cannot be read costs its own tab only: "clothing" lists four categories and
    // keeps two. A store whose categories are not an object, or an unknown mode, gives no tabs.
    // The focus names follow the tabs one for one.
    for (const auto& c : cases) {
        CatalogState s = state(c.mode);
        CustomCatalog cat(s, {});
        // The police tabs depend on the chosen corporation, so the preview has to be entered
        // before they are built.
        if (std::string(c.mode) == "police") cat.enter_police_preview();
        auto tabs = cat._build_tabs();
        EXPECT_EQ(names(tabs), c.tabs) << c.mode;
        std::vector<std::string> focus;
        for (const auto& t : tabs)
            focus.push_back(t.focus);
        EXPECT_EQ(focus, c.focus) << c.mode;
    }
    // The face tab: shape row, hair rows, and the tone swatches (a bad entry shows grey).
    CatalogState s = state("create");
    CustomCatalog cat(s, {});
    auto tabs = cat._build_tabs();
    // One row comes from the section's own table and two from the "hairs" list.
    ASSERT_EQ(tabs[0].rows.size(), 3u);
    EXPECT_EQ(tabs[0].rows[0].label, "Formato do rosto");
    EXPECT_EQ(tabs[0].rows[1].label, "Cabelo");
    EXPECT_EQ(tabs[0].rows[2].label, "Cor dos cabelos");
    ASSERT_EQ(tabs[0].swatches.size(), 1u);
    EXPECT_EQ(tabs[0].swatches[0].label, "Cor da pele");
    // The unreadable tone keeps its place, so the positions of the swatches still match the stored
    // tone numbers.
    ASSERT_EQ(tabs[0].swatches[0].colors.size(), 3u);
    EXPECT_FLOAT_EQ(tabs[0].swatches[0].colors[1].r, 120 / 255.0f);
    // Swatches count from 0 while the stored tone counts from 1, so position 1 becomes tone 2 and
    // reads back as 1.
    tabs[0].swatches[0].set(1);
    EXPECT_EQ(s.work["tone"], 2);
    EXPECT_EQ(tabs[0].swatches[0].get(), 1);
    // Heads are written as integers; the shape row reads them back as text.
    tabs[0].rows[0].set(3);
    EXPECT_EQ(s.work["head"], 3);
    EXPECT_EQ(tabs[0].rows[0].get(), 3);
    tabs[0].rows[0].set(0);
    // A head cannot be taken off: choosing 0 gives head 1.
    EXPECT_EQ(s.work["head"], 1);
}

TEST_F(Catalog, RowsPricesAndCart) {
    CatalogState s = state("clothing");
    int previews = 0;
    // The hooks are, in order, preview after a changed choice, refresh of the row values, and
    // rebuild of the whole menu. Empty ones are allowed.
    CustomCatalog cat(s, {[&] { ++previews; }, {}, {}});
    auto tabs = cat._build_tabs();
    // Both references point into tabs, which must stay alive and unchanged while they are used.
    MenuRow& tee = tabs[0].rows[0];
    MenuRow& pants = tabs[1].rows[0];
    // A choice without a slot or with an over-long value is not offered.
    EXPECT_EQ(tee.count, 2);
    EXPECT_TRUE(tee.none);
    EXPECT_FALSE(pants.none);  // trousers never offer the empty choice
    // Choices count from 1 and 0 means nothing worn; the default look wears tee_a, the first
    // choice.
    EXPECT_EQ(tee.get(), 1);
    // Prices are filed under the slot path and the value, joined by '|', together with the row's
    // label for the cart.
    EXPECT_EQ(s.prices.at("clothes.t-shirts|tee_b"),
              (std::pair<int64_t, std::string>{95, "Camiseta"}));
    // Nothing differs from the opening look yet, so nothing is charged, not even for priced items
    // being worn.
    EXPECT_TRUE(cat._cart_lines().empty());

    tee.set(2);
    pants.set(2);
    EXPECT_EQ(previews, 2);
    auto lines = cat._cart_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "Camiseta");
    EXPECT_EQ(lines[0].price, 95);
    EXPECT_EQ(lines[1].key, "clothes.pants");
    EXPECT_EQ(lines[1].value, "jeans_b");
    EXPECT_EQ(lines[1].price, 180);
    // 95 for tee_b plus 180 for jeans_b.
    EXPECT_EQ(CustomCatalog::total(lines), 275);

    // Putting back the opening item drops its line; taking an item off adds none.
    tee.set(1);
    // tee_a was worn at the start, so only the trousers remain.
    EXPECT_EQ(cat._cart_lines().size(), 1u);
    tee.set(0);
    // The empty choice removes the slot's key instead of storing an empty name.
    EXPECT_FALSE(s.work["clothes"].contains("t-shirts"));
    EXPECT_EQ(cat._cart_lines().size(), 1u);
    // Owned items cost nothing.
    s.work["owned"] = Json::array({"clothes.pants|jeans_b"});
    lines = cat._cart_lines();
    // Owned entries use the same slot and value form as the prices. The line stays in the cart,
    // marked as owned, and only the total leaves out its 180.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].owned);
    EXPECT_EQ(CustomCatalog::total(lines), 0);

    // A tattoo area is priced under its cart key; "create" has no cart.
    CatalogState t = state("tattoo");
    CustomCatalog tc(t, {});
    auto ttabs = tc._build_tabs();
    ttabs[0].rows[0].set(1);
    ASSERT_EQ(tc._cart_lines().size(), 1u);
    // The cart key begins with "tattoo" while the look stores the area under "tattoos", so the two
    // names are not interchangeable.
    EXPECT_EQ(tc._cart_lines()[0].key, "tattoo.arm_l");
    EXPECT_EQ(tc._cart_lines()[0].price, 300);
    EXPECT_EQ(t.work["tattoos"]["arm_l"], "rose");
    CatalogState c = state("create");
    CustomCatalog cc(c, {});
    auto ctabs = cc._build_tabs();
    ctabs[1].rows[0].set(1);
    EXPECT_TRUE(cc._cart_lines().empty());
}

TEST_F(Catalog, BarberHairRows) {
    CatalogState s = state("barber");
    int refreshed = 0;
    // Only the second hook is given, to count refreshes.
    CustomCatalog cat(s, {{}, [&] { ++refreshed; }, {}});
    auto tabs = cat._build_tabs();
    MenuRow& style = tabs[0].rows[0];
    MenuRow& colour = tabs[0].rows[1];
    EXPECT_EQ(style.count, 2);
    // The colour row offers six steps whatever the style, although these styles have two and three
    // colours.
    EXPECT_EQ(colour.count, 6);
    EXPECT_FALSE(colour.none);
    EXPECT_EQ(style.get(), 0);
    colour.set(2);  // without hair nothing changes
    EXPECT_EQ(s.work["hair"], "");
    // Style and colour are two rows over one stored hair name. A new style keeps the colour's
    // position: from h1_brown, the second, style 2 gives h2_brown. A position past the end takes
    // the last colour, so 4 and 6 both give h2_red, and going back to style 1 from the third
    // colour gives h1_brown. Style 0 removes the hair.
    struct Step {
        bool is_style;
        int value;
        const char* hair;
    } steps[] = {
        {true, 1, "h1_black"}, {false, 2, "h1_brown"}, {true, 2, "h2_brown"}, {false, 4, "h2_red"},
        {false, 6, "h2_red"},  {true, 1, "h1_brown"},  {true, 0, ""},
    };
    for (const auto& st : steps) {
        (st.is_style ? style : colour).set(st.value);
        EXPECT_EQ(s.work["hair"], st.hair) << st.value;
    }
    // Four of the seven steps change the style: 1, 2, 1 and 0. The colour row's value depends on
    // the style, so it has to be read again.
    EXPECT_EQ(refreshed, 4);  // every style change reads the rows again
    EXPECT_EQ(s.prices.at("hair|h2_red"), (std::pair<int64_t, std::string>{120, "Cabelo"}));
    s.work["hair"] = "h2_red";
    // The position is found from the hair name itself, so it is right even when the look was
    // changed without the rows.
    EXPECT_EQ(colour.get(), 3);
    auto lines = cat._cart_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].name, "Cabelo");
    EXPECT_EQ(lines[0].price, 120);
}

TEST_F(Catalog, PoliceCorporationsAndTemplates) {
    CatalogState s = state("police");
    CustomCatalog cat(s, {});
    // Each garment is assigned to a corporation by its name. "bombeiros" and "bombeiro" land in
    // the same group, templates have their own, and a name that matches none, such as
    // camisa_civil, goes to "outros".
    Json pc = cat._police_catalog("male");
    EXPECT_EQ(pc["pmerj"]["t-shirts"], Json::array({"camisa_pmerj"}));
    EXPECT_EQ(pc["bombeiro"]["t-shirts"], Json::array({"camisa_bombeiros_1"}));
    EXPECT_EQ(pc["bombeiro"]["hat"], Json::array({"boina_bombeiro"}));
    EXPECT_EQ(pc["template"]["pants"], Json::array({"calca_template"}));
    EXPECT_EQ(pc["outros"]["t-shirts"], Json::array({"camisa_civil"}));
    // The "template" and "outros" groups are not offered as corporations.
    EXPECT_EQ(cat._corps_for("male"), (std::vector<std::string>{"pmerj", "bombeiro"}));
    // The only female garment, shirt_x_y, belongs to no known corporation, which leaves the
    // training entry.
    EXPECT_EQ(cat._corps_for("female"), (std::vector<std::string>{"training"}));

    cat.enter_police_preview();
    EXPECT_EQ(s.corp, "pmerj");
    // The preview swaps the civilian skin for the police skin of the same gender.
    EXPECT_EQ(s.work["skin"], 271);
    EXPECT_EQ(s.work["corp"], "pmerj");
    EXPECT_EQ(s.work["uniform"]["t-shirts"], "camisa_pmerj");
    // This corporation has no trousers of its own, so the slot keeps the default, while its shirt
    // replaces the default camisa_template.
    EXPECT_EQ(s.work["uniform"]["pants"], "calca_template");  // from the police defaults

    // Choosing the corporation dresses its uniform and rebuilds the menu.
    int rebuilt = 0;
    CatalogState b = state("police");
    CustomCatalog bc(b, {{}, {}, [&] { ++rebuilt; }});
    bc.enter_police_preview();
    auto tabs = bc._build_tabs();
    EXPECT_EQ(tabs[0].rows[0].label, "Corporação: PMERJ");
    // Choice 2 is the second corporation in the list above.
    tabs[0].rows[0].set(2);
    EXPECT_EQ(b.corp, "bombeiro");
    EXPECT_EQ(b.work["uniform"]["t-shirts"], "camisa_bombeiros_1");
    EXPECT_EQ(b.work["uniform"]["hat"], "boina_bombeiro");
    EXPECT_EQ(rebuilt, 1);
    // The label contains the current corporation, so the tabs built before the change are out of
    // date and must be built again.
    EXPECT_EQ(bc._build_tabs()[0].rows[0].label, "Corporação: BOMBEIROS");
    // Uniforms are never charged.
    EXPECT_TRUE(bc._cart_lines().empty());

    // A stored corporation and uniform reopen as they were.
    CatalogState r = state("police");
    r.work["corp"] = "bombeiro";
    // Only a shirt is stored, and the preview must not fill in the missing trousers or hat, which
    // would change a saved uniform.
    r.work["uniform"] = {{"t-shirts", "camisa_template"}};
    CustomCatalog rc(r, {});
    rc.enter_police_preview();
    EXPECT_EQ(r.corp, "bombeiro");
    EXPECT_EQ(r.work["uniform"], (Json{{"t-shirts", "camisa_template"}}));

    // With no known corporation only "TREINO" is offered, dressed from the template.
    CatalogState f = state("police");
    // The look is still the male default; the gender field alone decides which corporations are
    // offered.
    f.gender = "female";
    CustomCatalog fc(f, {});
    fc.enter_police_preview();
    EXPECT_EQ(f.corp, "training");
    EXPECT_EQ(fc._build_tabs()[0].rows[0].label, "Corporação: TREINO");
    // An id without a display name is shown in capitals.
    EXPECT_EQ(CustomCatalog::corp_display("xyz"), "XYZ");
}

// Valid JSON of the wrong kind must behave like an empty database, through building the tabs and
// reading the cart.
TEST_F(Catalog, DataThatIsNotAnObjectGivesNoTabs) {
    std::string root = test::custom_scratch() + "/catalog_broken";
    test::put_file(root + "/custom/custom_data.json", "[1, 2, 3]");
    test::use_tree(root);
    for (const char* mode : {"create", "clothing", "acessorie", "barber", "tattoo", "police"}) {
        CatalogState s = state(mode);
        CustomCatalog cat(s, {});
        // Called in every mode here, to show that it copes with missing data and adds no tabs
        // outside "police".
        cat.enter_police_preview();
        auto tabs = cat._build_tabs();
        if (std::string(mode) == "police") {
            // The corporation tab does not depend on the data, so it is the one tab left.
            EXPECT_EQ(names(tabs), (std::vector<std::string>{"Corporação"}));
        } else {
            EXPECT_TRUE(tabs.empty()) << mode;
        }
        EXPECT_TRUE(cat._cart_lines().empty());
    }
}

// With an empty choice the values run in a ring from 0 to count, so 3 of 3 steps up to 0 and 0
// steps down to 3. Without one the ring is 1 to count, so 1 steps down to 3. A row with no choices
// stays at 0 in both directions.
TEST(CustomMenuRules, StepperWrapsAndAmountsFormat) {
    struct Step {
        int current, count;
        bool none;
        int step, expect;
    } steps[] = {
        {0, 3, true, 1, 1},   {2, 3, true, 1, 3},  {3, 3, true, 1, 0}, {0, 3, true, -1, 3},
        {1, 3, false, -1, 3}, {3, 3, false, 1, 1}, {0, 0, true, 1, 0}, {0, 0, true, -1, 0},
    };
    for (const auto& s : steps)
        EXPECT_EQ(CustomMenu::step_value(s.current, s.count, s.none, s.step), s.expect)
            << s.current << "/" << s.count << " " << s.step;
    struct Amount {
        int64_t v;
        const char* text;
    } amounts[] = {
        {0, "0"},          {999, "999"},   {1000, "1.000"},        {5000, "5.000"},
        {-5000, "-5.000"}, {-999, "-999"}, {1000000, "1.000.000"}, {123456789, "123.456.789"}};
    // Groups of three are counted from the right and the sign is left out of the count, so -999
    // gets no dot. Unlike ProfileStore::fmt, this adds no currency sign.
    for (const auto& a : amounts)
        EXPECT_EQ(CustomMenu::_fmt(a.v), a.text);
}

}  // namespace
}  // namespace vel
