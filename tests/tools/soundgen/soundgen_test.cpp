/*
 * Checks the sound generator by running it into scratch folders and reading the results back. The
 * first test compares folders byte by byte for equal and different seeds and covers the cached
 * mode. The second decodes the files named in sounds.json, checks the seam of those marked as
 * loops, and measures the length of five files.
 */
#include "tools/soundgen/soundgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/audio/pcm.h"
#include "engine/core/json.h"
#include "engine/os/files.h"
#include "tests/support/scratch_file.h"

namespace vel::soundgen {
namespace {

TEST(Soundgen, SameSeedSameBytesOtherSeedOtherSounds) {
    const std::string a = test::scratch_file("seed1a"), b = test::scratch_file("seed1b"),
                      c = test::scratch_file("seed2");
    ASSERT_EQ(generate({.out = a, .seed = 1}).error, "");
    ASSERT_EQ(generate({.out = b, .seed = 1}).error, "");
    ASSERT_EQ(generate({.out = c, .seed = 2}).error, "");
    // Folder a already holds the sounds of seed 1, so the cached run has nothing to make.
    const Result r = generate({.out = a, .seed = 1, .cached = true});
    EXPECT_TRUE(r.skipped);
    // Another seed must not be taken as cached. This run leaves the sounds of seed 3 in folder a,
    // so the next line restores seed 1 before the comparison with b.
    EXPECT_FALSE(generate({.out = a, .seed = 3, .cached = true}).skipped);
    generate({.out = a, .seed = 1});
    int differ = 0, files = 0;
    for (const auto& e : std::filesystem::directory_iterator(a)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.') continue;
        ++files;
        EXPECT_EQ(os::read_file(a + "/" + name), os::read_file(b + "/" + name)) << name;
        if (name != "sounds.json" && os::read_file(a + "/" + name) != os::read_file(c + "/" + name))
            ++differ;
    }
    EXPECT_EQ(files, 46);   // 45 sound files and the table
    EXPECT_GE(differ, 40);  // the horn and the pure tones may not depend on the seed
    // Folders cannot be created under /proc, even by root, so this output path fails on Linux for
    // any user.
    EXPECT_NE(generate({.out = "/proc/no/such/dir"}).error, "");
}

TEST(Soundgen, EverySoundDecodesAndLoopsJoinSmoothly) {
    const std::string dir = test::scratch_file("check");
    ASSERT_EQ(generate({.out = dir}).error, "");
    auto table = parse_json_object(*os::read_file(dir + "/sounds.json"));
    ASSERT_TRUE(table);
    const Json& sounds = json_at(*table, "sounds");
    // The table has fewer entries than there are sound files because one sound may list several
    // files.
    EXPECT_EQ(sounds.size(), 29u);
    for (auto it = sounds.begin(); it != sounds.end(); ++it) {
        for (const Json& f : it.value()["files"]) {
            std::string error;
            auto clip =
                audio::decode_vorbis(*os::read_file(dir + "/" + f.get<std::string>()), &error);
            ASSERT_TRUE(clip) << f << ": " << error;
            EXPECT_EQ(clip->rate, 44100) << f;
            if (!json_bool(it.value(), "loop")) continue;
            // A loop's last sample runs into its first: the jump there is no bigger than the
            // largest step inside the sound.
            const size_t ch = size_t(clip->channels), n = clip->frames();
            int max_step = 0;
            // Samples of the channels are interleaved, so stepping back by ch compares neighbours
            // of the same channel.
            for (size_t i = ch; i < n * ch; i++)
                max_step = std::max(max_step, std::abs(clip->samples[i] - clip->samples[i - ch]));
            // The join is measured on the first channel: with 2 channels and 100 frames, its last
            // sample is at index 198.
            const int join = std::abs(clip->samples[0] - clip->samples[(n - 1) * ch]);
            EXPECT_LE(join, max_step) << f;
        }
    }
    struct Len {
        const char* file;
        double seconds;
    };
    for (const Len& l :
         {Len{"engine_900.ogg", 1.0}, Len{"amb_waves.ogg", 8.0}, Len{"amb_crickets.ogg", 6.0},
          Len{"radio.ogg", 16.0}, Len{"ui_click.ogg", 0.06}}) {
        std::string error;
        auto clip = audio::decode_vorbis(*os::read_file(dir + "/" + l.file), &error, 60.0);
        ASSERT_TRUE(clip) << l.file << ": " << error;
        // The tolerance of 1 ms is about 44 frames at 44100 Hz.
        EXPECT_NEAR(clip->seconds(), l.seconds, 1e-3) << l.file;
    }
}

}  // namespace
}  // namespace vel::soundgen
