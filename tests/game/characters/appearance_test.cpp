/*
 * Follows a character look from loose JSON to a mesh: normalize repairs it, plan decides which
 * mesh parts are drawn with which texture, and the look key together with the plan is what
 * build_mesh works from. Each test first selects an asset tree, which also drops the caches, so no
 * test leans on data loaded by another. The tiny tree is small enough to state whole plans by
 * hand; the generated one serves the repair and key checks and a sweep through the store catalog.
 */
#include "game/characters/appearance.h"

#include <gtest/gtest.h>

#include "tests/game/characters/char_fixture.h"

namespace vel {
namespace {

// Lays extra over a bare male look and normalizes the result, so a key in extra wins. Keys left
// out get their defaults: on the tiny tree a case without clothes wears the tee, and an undressed
// one has to pass an empty clothes object.
Json male(Json extra = Json::object()) {
    Json look = {{"gender", "male"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        look[it.key()] = it.value();
    return Appearance::normalize(look);
}

TEST(Appearance, NormalizeRepairsAnyValue) {
    test::use_generated();
    const Json female = Appearance::default_for("female");
    // If the default clothes were empty, the comparisons below would also hold for a normalize
    // that fills in nothing.
    ASSERT_FALSE(female["clothes"].empty()) << "the generated data gives skin 9 default clothes";
    // None of these is an object with a gender, so each becomes the female default; even the bare
    // string male is not read as one.
    for (const Json& v : {Json(), Json::array({1, 2}), Json::object(), Json("male")}) {
        Json n = Appearance::normalize(v);
        EXPECT_EQ(n["skin"], 9) << v;
        EXPECT_EQ(n["clothes"], female["clothes"]) << v;
    }
    // Numbers out of range move to the nearest end: tone 9 becomes 6 and head 0 becomes 1. The
    // missing skin and clothes follow from the gender.
    Json m = Appearance::normalize({{"gender", "male"}, {"tone", 9}, {"head", 0}});
    EXPECT_EQ(m["skin"], 7);
    EXPECT_EQ(m["tone"], 6);
    EXPECT_EQ(m["head"], 1);
    EXPECT_EQ(m["clothes"], Appearance::default_for("male")["clothes"]);
    // Reals from JSON become integers; wrong types fall back instead of failing later.
    Json r = Appearance::normalize({{"gender", "male"},
                                    {"tone", 2.7},
                                    {"skin", 271.0},
                                    {"hair", 5},
                                    {"clothes", "x"},
                                    {"tattoos", Json::array()},
                                    {"head", "big"}});
    // The type needs its own check, since a JSON real 2.0 compares equal to the integer 2. The
    // fraction is cut off, not rounded.
    EXPECT_TRUE(r["tone"].is_number_integer());
    EXPECT_EQ(r["tone"], 2);
    EXPECT_EQ(r["skin"], 271);
    EXPECT_EQ(r["head"], 1);
    EXPECT_EQ(r["hair"], "");
    EXPECT_TRUE(r["clothes"].is_object());
    EXPECT_TRUE(r["tattoos"].is_object());
    // An empty clothes map stays empty; unknown keys survive; owned never leaves the device.
    Json e = Appearance::normalize({{"gender", "female"},
                                    {"clothes", Json::object()},
                                    {"mod_key", {1, 2}},
                                    {"owned", {"a|b"}}});
    EXPECT_TRUE(e["clothes"].empty());
    EXPECT_EQ(e["mod_key"], Json({1, 2}));
    Json sent = parse_json(Appearance::to_json(e));
    EXPECT_FALSE(sent.contains("owned"));
    EXPECT_EQ(sent["mod_key"], Json({1, 2}));
    EXPECT_TRUE(e.contains("owned")) << "to_json works on a copy";
}

TEST(Appearance, DressingPlanFollowsTheRules) {
    test::use_tiny();
    EXPECT_EQ(Appearance::default_for("male")["clothes"], Json({{"t-shirts", "tee"}}))
        << "a later default of the same type replaces an earlier one";
    struct Case {
        const char* what;
        Json extra;
        // Pairs a texture path with the parts drawn with it. A key such as #body.legs marks a part
        // that has no texture for the chosen tone.
        DressingPlan plan;
    };
    // Traced for the default look: skin 7 offers torso, legs, the first head and the tee's shirt;
    // the tee's removeParts then take out body_torso and hairs_hair_b, which leaves legs, head_1
    // and shirt. Head 5 ends at head_2 because the list holds two heads. In the vest case the open
    // vest removes the shirt, so the tattoo is uncovered, yet the torso stays hidden by the tee
    // that is itself no longer drawn.
    const Case cases[] = {
        {"default: the tee hides the torso class and the second hair mesh",
         Json::object(),
         {{"assets/t/skin1.png", {"body.legs"}},
          {"assets/t/head.png", {"head_1"}},
          {"assets/t/tee.png", {"shirt"}}}},
        {"undressed, tone 2: the torso texture of tone 2, legs keep their own material",
         {{"clothes", Json::object()}, {"tone", 2}},
         {{"assets/t/skin2.png", {"body.torso"}},
          {"#body.legs", {"body.legs"}},
          {"assets/t/head.png", {"head_1"}}}},
        {"head shape past the list takes the last head; hair by style picks the mesh",
         {{"clothes", Json::object()}, {"head", 5}, {"hair", "h_red"}},
         {{"assets/t/skin1.png", {"body.torso", "body.legs"}},
          {"assets/t/head.png", {"head_2"}},
          {"assets/t/red.png", {"hair_b"}}}},
        {"the tee removes the hair mesh of style 2 even though hair came later",
         {{"hair", "h_red"}},
         {{"assets/t/skin1.png", {"body.legs"}},
          {"assets/t/head.png", {"head_1"}},
          {"assets/t/tee.png", {"shirt"}}}},
        {"a hair no style holds is drawn with the first hair mesh; unknown names are skipped",
         {{"clothes", {{"t-shirts", "nope"}, {"hat", "x"}}}, {"hair", "h_lost"}, {"beard", "b"}},
         {{"assets/t/skin1.png", {"body.torso", "body.legs"}},
          {"assets/t/head.png", {"head_1"}},
          {"assets/t/lost.png", {"hair_a"}}}},
        {"a tattoo under a drawn garment is skipped",
         {{"tattoos", {{"arm", "rose"}}}},
         {{"assets/t/skin1.png", {"body.legs"}},
          {"assets/t/head.png", {"head_1"}},
          {"assets/t/tee.png", {"shirt"}}}},
        {"a tattoo whose covering garment is removed by another one is drawn",
         {{"clothes", {{"t-shirts", "tee"}, {"vest", "open"}}}, {"tattoos", {{"arm", "rose"}}}},
         {{"assets/t/skin1.png", {"body.legs"}},
          {"assets/t/head.png", {"head_1"}},
          {"assets/t/rose.png", {"tattoo_arm"}}}},
        {"a tattoo on bare skin is drawn",
         {{"clothes", Json::object()}, {"tattoos", {{"arm", "rose"}, {"leg", "none"}}}},
         {{"assets/t/skin1.png", {"body.torso", "body.legs"}},
          {"assets/t/head.png", {"head_1"}},
          {"assets/t/rose.png", {"tattoo_arm"}}}},
        {"a police skin draws the uniform and leaves clothes alone",
         {{"skin", 271}, {"uniform", Json::object()}},
         {{"assets/t/skin1.png", {"body.torso"}}}},
        {"a skin without any data gives an empty plan", {{"skin", 50}}, {}},
    };
    for (const Case& c : cases) {
        Json look = male(c.extra);
        EXPECT_EQ(Appearance::plan(look), c.plan) << c.what;
    }
    Json police = male({{"skin", 271}});
    EXPECT_EQ(Appearance::active_clothes(police), police["uniform"]);
    EXPECT_EQ(police["clothes"], Json({{"t-shirts", "tee"}}));
    // A style is the one-based place of the hair list that holds the name in the create data:
    // h_red is in the second list. A hair in no list, or an unknown gender, gives 1.
    EXPECT_EQ(Appearance::hair_style("male", "h_red"), 2);
    EXPECT_EQ(Appearance::hair_style("male", "h_lost"), 1);
    EXPECT_EQ(Appearance::hair_style("nobody", "h_red"), 1);
}

// Hair, clothes and tone reach the mesh through the plan, so looks that differ just in these must
// share a key, while another gender needs a different one.
TEST(Appearance, LookKeyChangesOnlyWithTheModel) {
    test::use_generated();
    Json a = male();
    Json b = male({{"hair", "x"}, {"clothes", Json::object()}, {"tone", 3}});
    EXPECT_EQ(Appearance::look_key(a), Appearance::look_key(b));
    // Two empty keys would match as well, so the comparison above needs this check beside it.
    EXPECT_FALSE(Appearance::look_key(a).empty());
    Json police = male({{"skin", CustomDB::police_skin("male")}});
    Json female = Appearance::default_for("female");
    EXPECT_NE(Appearance::look_key(a), Appearance::look_key(female));
    EXPECT_EQ(Appearance::look_key(police), CustomDB::model_key(271));
}

// Every default look and every catalog choice builds a dressed mesh on the generated content.
TEST(Appearance, EveryDefaultLookAndCatalogRowBuilds) {
    test::use_generated();
    const Json& db = CustomDB::load_data();
    // Counts the catalog choices really tried. With empty lists the loops would pass without a
    // single check, which the last expectation rules out.
    int checked = 0;
    for (const char* gender : {"male", "female"}) {
        for (bool police : {false, true}) {
            Json base = Appearance::default_for(gender);
            if (police) {
                base["skin"] = CustomDB::police_skin(gender);
                const Json& list = json_at(
                    json_at(json_at(db, "default_clothes"), std::to_string(int(base["skin"]))),
                    "clothes");
                for (const Json& e : list)
                    base["uniform"][json_str(e, "clotheType")] = json_str(e, "clotheName");
            }
            base = Appearance::normalize(base);
            auto mesh = Appearance::dressed_mesh(base);
            ASSERT_TRUE(mesh) << gender << " police=" << police;
            EXPECT_GT(mesh->surface_count(), 1) << gender << " police=" << police;
            // A police skin draws its uniform and not the clothes map, so store clothes tried on
            // it would not reach the plan.
            if (police) continue;
            for (const char* section : {"clothing_store", "acessorie_store"}) {
                const Json& sub = json_at(json_at(json_at(db, section), "subCategories"), gender);
                for (auto it = sub.begin(); it != sub.end(); ++it)
                    for (const Json& row : it.value())
                        for (const Json& choice : json_at(row, "Table")) {
                            // A fresh copy for each choice, so that a garment tried earlier cannot
                            // hide or remove the next one.
                            Json look = base;
                            std::string type = json_str(choice, "clotheType");
                            std::string name = json_str(choice, "clotheName");
                            look["clothes"][type] = name;
                            DressingPlan plan = Appearance::plan(look);
                            const Json& man =
                                json_at(json_at(json_at(json_at(json_at(db, "clothes_manage"),
                                                                std::to_string(int(look["skin"]))),
                                                        "clothes"),
                                                type),
                                        name);
                            std::string part = json_str(man, "modelName");
                            // A garment without a modelName adds no mesh, so there is nothing to
                            // look for. Otherwise its part must occur in some plan entry, whatever
                            // the texture.
                            bool found = part.empty();
                            for (const auto& [k, parts] : plan)
                                for (const auto& p : parts)
                                    found = found || p == part;
                            EXPECT_TRUE(found) << section << " " << type << "=" << name;
                            auto m = CustomDB::build_mesh(Appearance::look_key(look), plan);
                            EXPECT_GT(m->surface_count(), 1) << type << "=" << name;
                            checked++;
                        }
            }
        }
    }
    EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace vel
