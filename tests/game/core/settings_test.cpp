#include "game/core/settings.h"

#include "engine/os/files.h"
#include "engine/os/settings_file.h"
#include "scratch.h"

namespace settings = vel::settings;

TEST(GameSettings, DefaultsWhenMissingAndEveryWriterKeepsTheOtherKeys) {
    std::string dir = vel::test::fresh_user_dir();
    EXPECT_EQ(settings::path(), dir + "/user/settings.cfg");
    EXPECT_FALSE(settings::performance());  // desktop default
    EXPECT_EQ(settings::launcher_server(), 0);
    EXPECT_EQ(settings::player_name(), "");

    ASSERT_TRUE(settings::set_performance(false));
    ASSERT_TRUE(vel::os::file_exists(settings::path()));  // written even when unchanged
    ASSERT_TRUE(settings::set_launcher_server(3));
    ASSERT_TRUE(settings::set_player_name("Ana_Souza \"A\""));
    ASSERT_TRUE(settings::set_performance(true));
    EXPECT_TRUE(settings::performance());
    EXPECT_EQ(settings::launcher_server(), 3);
    EXPECT_EQ(settings::player_name(), "Ana_Souza \"A\"");

    // Keys written by someone else stay; the typed values are where the game expects them.
    auto f = vel::os::SettingsFile::load(settings::path());
    EXPECT_TRUE(f.get_bool("graphics", "performance", false));
    EXPECT_EQ(f.get_int("launcher", "server", -1), 3);
}

// A stray line in a hand-edited file costs that line only; the first write keeps the file as
// it was beside the new one.
TEST(GameSettings, StrayLineKeepsTheOtherKeys) {
    vel::test::fresh_user_dir();
    const std::string hand_edit = "[launcher]\nserver=7\ngarbage\n[player]\nname=\"Ana\"\n";
    vel::test::put(settings::path(), hand_edit);
    EXPECT_EQ(settings::launcher_server(), 7);
    EXPECT_EQ(settings::player_name(), "Ana");
    ASSERT_TRUE(settings::set_performance(true));
    EXPECT_EQ(settings::launcher_server(), 7);
    EXPECT_EQ(settings::player_name(), "Ana");
    EXPECT_TRUE(settings::performance());
    EXPECT_EQ(vel::os::read_file(settings::path() + ".broken"), hand_edit);
    // Nothing readable at all reads as empty: every key has its default.
    vel::test::put(settings::path(), "[graphics\ngarbage");
    EXPECT_EQ(settings::launcher_server(), 0);
    EXPECT_FALSE(settings::performance());
    // A value of the wrong type reads as the default.
    vel::test::put(settings::path(), "[launcher]\nserver=\"two\"\n[graphics]\nperformance=1\n");
    EXPECT_EQ(settings::launcher_server(), 0);
    EXPECT_FALSE(settings::performance());
}
