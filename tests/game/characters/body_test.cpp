/*
 * Drives CharBody and CharPreview through their public calls and reads back the model, the
 * animator and the weapon node. A look goes in through set_look, which builds or swaps the mesh,
 * while actions and seating are just stored wishes until animate runs, so the tests step a number
 * of frames before they check a pose. The animator keeps its blend state between calls, and that
 * is why it has to survive a change of clothes.
 */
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

    // Clothes, hair and tone are outside the look key, so this change has to swap the mesh but
    // leave the animator alone.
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
    // The data may give both skins the same model, and then keeping the animator is right, so a
    // new one is expected just when the keys differ.
    if (CustomDB::model_key(7) != CustomDB::model_key(271)) {
        EXPECT_NE(body.anim(), anim);
    }

    // Equal looks share one dressed mesh; the model faces local +Z.
    CharBody other;
    ASSERT_TRUE(other.set_look(police));
    EXPECT_EQ(other.model().holder()->mesh, body.model().holder()->mesh);
    // Turns the animator's forward direction by the model node's rotation. For a unit vector, z
    // above 0.99 means within about 8 degrees of +Z.
    glm::vec3 facing = other.model().node()->transform().basis * other.anim()->fwd;
    EXPECT_GT(facing.z, 0.99f);

    // Hidden and seated for vehicles.
    body.set_hidden(true);
    EXPECT_FALSE(body.model().node()->visible());
    body.set_seated(true);
    // Sixty steps of 1/60 make one second, long enough for the sit blend to pass 0.99; it advances
    // even though the body is hidden.
    for (int i = 0; i < 60; i++)
        body.animate(1.0 / 60, 0.0f, true, false);
    EXPECT_GT(body.anim()->sit, 0.99f);
}

// The combat pose reaches the animator, and the weapon it holds is drawn there: a model per
// weapon of the wheel (none for the fist), its muzzle at the barrel's tip and the flash on it.
TEST(CharBody, CombatActionReachesTheAnimator) {
    test::use_generated();
    test::use_weapon_models();
    CharBody body;
    ASSERT_TRUE(body.set_look({{"gender", "female"}}));
    struct Case {
        const char* weapon;
        float aim;
        bool flash;
        float hold;
        bool drawn;
        glm::vec3 muzzle;  // in the weapon frame
    };
    // The pistol is drawn just while aimed, but the rifle is also carried at aim 0. The fist asks
    // for a flash and must not show one, as there is no weapon to put it on. One body runs all the
    // cases, so each also tests the switch from the weapon before it.
    const Case cases[] = {
        {"fist", 1, true, 0, false, {}},
        {"pistol", 0, false, 0, false, {}},
        {"pistol", 1, true, 1, true, {0, 0.012f, -0.178f}},
        {"rifle", 0, false, 1, true, {0, 0, -0.66f}},
        {"rifle", 1, true, 1, true, {0, 0, -0.66f}},
        {"smg", 1, false, 1, true, {0, 0, -0.32f}},
        {"shotgun", 1, true, 1, true, {0, 0.012f, -0.72f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.weapon) + " aim " + std::to_string(c.aim));
        CharacterAction a;
        a.weapon_id = c.weapon;
        a.aim = c.aim;
        a.flash = c.flash;
        body.set_action(a);
        for (int i = 0; i < 60; i++)
            body.animate(1.0 / 60, 0.0f, true, false);
        EXPECT_NEAR(body.anim()->weapon_hold, c.hold, 1e-3f);
        const MeshInstance3D* w = body.weapon_node();
        ASSERT_EQ(w != nullptr, c.drawn);
        EXPECT_EQ(body.flash_shown(), c.drawn && c.flash);
        if (!w) {
            EXPECT_FALSE(body.muzzle_position());
            continue;
        }
        ASSERT_TRUE(w->mesh);
        EXPECT_EQ(w->parent(), body.model().node());
        EXPECT_LT(glm::distance(w->transform().origin, body.anim()->weapon_xf.origin), 1e-5f);
        const std::optional<glm::vec3> m = body.muzzle_position();
        ASSERT_TRUE(m);
        // The muzzle position is in world space, so it is taken back into the weapon's own frame,
        // where the expected point does not depend on the pose.
        const glm::vec3 local = w->global_transform().inverse().xform(*m);
        EXPECT_LT(glm::distance(local, c.muzzle), 1e-4f);
        if (c.aim > 0) {  // aimed level: the muzzle is ahead of the chest, at shoulder height
            EXPECT_GT(m->z, 0.3f);
            EXPECT_GT(m->y, 1.0f);
            EXPECT_LT(m->y, 1.7f);
        }
    }
    // The aimed shotgun of the last case is still set as the action, so it is the hiding that
    // takes the weapon away.
    body.set_hidden(true);  // in a car
    body.animate(1.0 / 60, 0.0f, true, false);
    EXPECT_FALSE(body.weapon_node());
    EXPECT_FALSE(body.muzzle_position());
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
    // Selecting a root that holds no data also drops the caches; without that, the new body could
    // still find the tiny model.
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
    // The preview turns its model towards -Z, opposite to the +Z that CharBody uses.
    EXPECT_LT(facing.z, -0.99f);
    preview->spin = 1.0f;
    preview->process(0.5);
    // A spin of 1 over 0.5 seconds turns the node by 0.5 radians about the vertical axis, so the x
    // part of its Z axis is sin(0.5), about 0.479.
    EXPECT_NEAR(preview->transform().basis[2].x, std::sin(0.5f), 1e-4f);
}

}  // namespace
}  // namespace vel
