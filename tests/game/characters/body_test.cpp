#include "game/characters/character_body.h"

#include <gtest/gtest.h>

#include "game/characters/appearance.h"
#include "tests/game/characters/char_fixture.h"

namespace vel {
namespace {

TEST(CharBody, RebuildsOnlyForAnotherModel) {
    test::use_generated();
    CharBody body;
    body.animate(0.1, 1.0f, true, false);  // before any look: nothing to do
    EXPECT_FALSE(body.model().built());
    ASSERT_TRUE(body.set_look({{"gender", "male"}}));
    CharAnim* anim = body.anim();
    ASSERT_TRUE(anim && anim->bound());
    MeshRef first = body.model().holder()->mesh;
    for (int i = 0; i < 10; i++)
        body.animate(1.0 / 60, 1.5f, true, false);
    const float moved = anim->blend_move;

    Json changed = body.look();
    changed["clothes"] = Json::object();
    changed["hair"] = "";
    changed["tone"] = 4;
    ASSERT_TRUE(body.set_look(changed));
    EXPECT_EQ(body.anim(), anim) << "same model: animator and its state stay";
    EXPECT_EQ(anim->blend_move, moved);
    EXPECT_NE(body.model().holder()->mesh, first);
    EXPECT_EQ(body.look()["tone"], 4);

    Json police = body.look();
    police["skin"] = CustomDB::police_skin("male");
    ASSERT_TRUE(body.set_look(police));
    if (CustomDB::model_key(7) != CustomDB::model_key(271)) {
        EXPECT_NE(body.anim(), anim);
    }

    // Equal looks share one dressed mesh; the model faces local +Z.
    CharBody other;
    ASSERT_TRUE(other.set_look(police));
    EXPECT_EQ(other.model().holder()->mesh, body.model().holder()->mesh);
    glm::vec3 facing = other.model().node()->transform().basis * other.anim()->fwd;
    EXPECT_GT(facing.z, 0.99f);

    // Hidden and seated for vehicles.
    body.set_hidden(true);
    EXPECT_FALSE(body.model().node()->visible());
    body.set_seated(true);
    for (int i = 0; i < 60; i++)
        body.animate(1.0 / 60, 0.0f, true, false);
    EXPECT_GT(body.anim()->sit, 0.99f);
}

TEST(CharBody, CombatActionReachesTheAnimator) {
    test::use_generated();
    CharBody body;
    ASSERT_TRUE(body.set_look({{"gender", "female"}}));
    struct Case {
        const char* weapon;
        float aim;
        float hold;
    };
    const Case cases[] = {{"fist", 1, 0}, {"pistol", 0, 0}, {"pistol", 1, 1}, {"rifle", 0, 1}};
    for (const Case& c : cases) {
        CharacterAction a;
        a.weapon_id = c.weapon;
        a.aim = c.aim;
        body.set_action(a);
        for (int i = 0; i < 60; i++)
            body.animate(1.0 / 60, 0.0f, true, false);
        EXPECT_NEAR(body.anim()->weapon_hold, c.hold, 1e-3f) << c.weapon << " aim " << c.aim;
    }
}

TEST(CharBody, UnbuildableLooksKeepThePlaceholder) {
    test::use_tiny();
    CharBody body;
    // Skin 50 names a model whose file is missing; the tiny model has no skeleton.
    EXPECT_FALSE(body.set_look({{"gender", "male"}, {"skin", 50}}));
    EXPECT_FALSE(body.model().built());
    ASSERT_TRUE(body.set_look({{"gender", "male"}}));
    EXPECT_EQ(body.anim(), nullptr) << "no skeleton: shown in rest pose, not animated";
    body.animate(0.1, 2.0f, true, false);
    test::use_asset_root(test::char_scratch() + "/nothing-here");
    CharBody none;
    EXPECT_FALSE(none.set_look({{"gender", "female"}}));
}

TEST(CharPreview, BuildsOnEnteringAndFacesTheViewer) {
    test::use_generated();
    SceneTree tree;
    auto root = std::make_unique<Node3D>("root");
    auto* preview = root->emplace<CharPreview>();
    preview->set_look({{"gender", "male"}});
    EXPECT_FALSE(preview->model().built()) << "built when it enters the scene";
    tree.set_root(std::move(root));
    ASSERT_TRUE(preview->model().built());
    glm::vec3 facing = preview->model().node()->transform().basis * preview->model().anim()->fwd;
    EXPECT_LT(facing.z, -0.99f);
    preview->spin = 1.0f;
    preview->process(0.5);
    EXPECT_NEAR(preview->transform().basis[2].x, std::sin(0.5f), 1e-4f);
}

}  // namespace
}  // namespace vel
