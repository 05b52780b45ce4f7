/*
 * Checks how one asset directory is chosen: the per-user copy, then the external one, each only if
 * it holds world/world.json, and otherwise the packaged directory. root() remembers its choice
 * until reset(), and p() puts a relative path behind it. The choice depends on process-wide state,
 * so the fixture clears the environment overrides and the cached root around each test.
 */
#include "game/core/asset_path.h"

#include "scratch.h"

using vel::AssetPath;
using vel::test::put;

namespace {
struct AssetPathTest : ::testing::Test {
    // Overrides inherited from the shell would change the choice, so they go first. reset() comes
    // last and drops the root cached by an earlier test.
    void SetUp() override {
        dir = vel::test::fresh_user_dir();
        unsetenv("VELMORA_ASSET_ROOT");
        unsetenv("VELMORA_EXTERNAL_DIR");
        internal = dir + "/user/assets/";
        external = dir + "/external/";
        packaged = dir + "/res/assets/";
        AssetPath::set_external_dir(external);
        AssetPath::reset();
    }
    // The external directory is static and would otherwise leak into later tests of the same
    // process.
    void TearDown() override {
        AssetPath::set_external_dir("");
        AssetPath::reset();
    }
    std::string dir, internal, external, packaged;
};
}  // namespace

TEST_F(AssetPathTest, PerUserCopyWinsOverExternal) {
    put(internal + "world/world.json", "{}");
    put(external + "world/world.json", "{}");
    EXPECT_EQ(AssetPath::root(), internal);
    // The file does not exist; p() only builds the path.
    EXPECT_EQ(AssetPath::p("models/a.ktm"), internal + "models/a.ktm");
    EXPECT_TRUE(AssetPath::available());
}

TEST_F(AssetPathTest, ExternalCopyIsTheSecondChoice) {
    put(external + "world/world.json", "{}");
    EXPECT_EQ(AssetPath::root(), external);
    EXPECT_TRUE(AssetPath::available());
}

TEST_F(AssetPathTest, NoProbeAnywhereFallsBackToPackagedWithoutProbing) {
    EXPECT_EQ(AssetPath::root(), packaged);
    EXPECT_FALSE(AssetPath::available());
    // The packaged directory is the answer either way; available() reports what it holds.
    put(packaged + "world/world.json", "{}");
    EXPECT_EQ(AssetPath::root(), packaged);
    // This turns true without a reset(), so available() looks at the disk again instead of
    // remembering its earlier answer.
    EXPECT_TRUE(AssetPath::available());
    // A development override replaces the packaged directory.
    AssetPath::reset();
    setenv("VELMORA_ASSET_ROOT", (dir + "/dev").c_str(), 1);
    // The override is given without a trailing slash and root() adds it. The directory need not
    // exist or hold the probe file.
    EXPECT_EQ(AssetPath::root(), dir + "/dev/");
    unsetenv("VELMORA_ASSET_ROOT");
}

TEST_F(AssetPathTest, LaterInstallsNeedReset) {
    put(external + "world/world.json", "{}");
    EXPECT_EQ(AssetPath::root(), external);
    put(internal + "world/world.json", "{}");
    EXPECT_EQ(AssetPath::root(), external);  // cached
    AssetPath::reset();
    EXPECT_EQ(AssetPath::root(), internal);
}

TEST_F(AssetPathTest, NoPerFileFallbackOnceChosen) {
    put(internal + "world/world.json", "{}");
    put(external + "world/world.json", "{}");
    put(external + "world/roads.png", "x");
    EXPECT_EQ(AssetPath::p("world/roads.png"), internal + "world/roads.png");
    // The file is present only in the external tree. A partial per-user copy therefore hides files
    // instead of borrowing them.
    EXPECT_FALSE(std::filesystem::exists(AssetPath::p("world/roads.png")));
}

TEST_F(AssetPathTest, DesktopHasNoExternalCandidateByDefault) {
    AssetPath::set_external_dir("");
    EXPECT_EQ(AssetPath::external_root(), "");
    setenv("VELMORA_EXTERNAL_DIR", external.c_str(), 1);
    // The variable is read on each call, as no reset() was needed after setting it.
    EXPECT_EQ(AssetPath::external_root(), external);
    unsetenv("VELMORA_EXTERNAL_DIR");
    EXPECT_STREQ(AssetPath::PACKAGE, "com.velmora.game");
    for (const std::string& r : {AssetPath::internal_root(), AssetPath::packaged_root()})
        EXPECT_EQ(r.back(), '/');
}
