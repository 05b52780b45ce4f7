/*
 * Tests the game's sound layer from the JSON sound table up to rendered samples: parsing and
 * refusing entries, ambience levels and their crossfade, stored volumes, interface sounds, and a
 * car driving past the listener. Most engine tests use the null backend and read the engine's
 * counters or gains, while the last one pulls real samples from the loopback backend and measures
 * them. The asset root is an environment variable shared by the whole process, so a test that
 * needs the generated sounds calls sound_root() before it loads a table or starts a GameAudio.
 */
#include "game/audio/game_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <SDL2/SDL_scancode.h>
#include "engine/audio/pcm.h"
#include "engine/os/files.h"
#include "engine/ui/button.h"
#include "game/core/asset_path.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "tests/support/scratch_file.h"
#include "tools/soundgen/soundgen.h"

namespace vel {
namespace {

// The generated sounds under a scratch asset root, made once per binary.
const std::string& sound_root() {
    static const std::string root = [] {
        const std::string r = test::scratch_file("assets");
        soundgen::Options o;
        o.out = r + "/sounds";
        o.cached = true;
        EXPECT_EQ(soundgen::generate(o).error, "");
        return r;
    }();
    // Set again on every call, not just when the sounds are made, because the missing-file test
    // points the variable at its own broken folder. Without this, tests running after it would
    // look for their sounds there.
    setenv("VELMORA_ASSET_ROOT", root.c_str(), 1);
    AssetPath::reset();
    return root;
}

TEST(SoundTable, GeneratedTableHasTheDemoSounds) {
    std::string error;
    auto t = load_sound_table(sound_root() + "/sounds", &error);
    ASSERT_TRUE(t) << error;
    for (const char* n :
         {"step_asphalt", "step_pavement", "step_grass",  "step_sand",    "step_water",
          "engine_900",   "engine_5400",   "gear_change", "tyre_screech", "horn",
          "shot_pistol",  "shot_smg",      "shot_rifle",  "shot_shotgun", "reload",
          "punch_swing",  "punch_hit",     "hit",         "impact",       "death",
          "ui_click",     "notice_chime",  "amb_traffic", "amb_waves",    "amb_birds",
          "amb_crickets", "radio"})
        EXPECT_TRUE(t->find(n)) << n;
    EXPECT_EQ(t->find("step_sand")->files.size(), 3u);
    EXPECT_EQ(t->find("engine_3600")->rpm, 3600);
    EXPECT_TRUE(t->find("amb_waves")->stream);
    EXPECT_EQ(t->find("radio")->bus, audio::Bus::Music);
    EXPECT_EQ(t->find("ui_click")->priority, audio::VoicePriority::Critical);
}

TEST(SoundTable, BadTablesAndEntries) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;  // whole table refused; empty: parsed
        size_t kept;
    };
    const Case cases[] = {
        {"not JSON", "{", "sounds.json is not a JSON object", 0},
        {"an array", "[]", "sounds.json is not a JSON object", 0},
        {"other version", R"({"version": 2, "sounds": {}})", "sounds.json has an unknown version",
         0},
        {"no sounds", R"({"version": 1})", "sounds.json has no \"sounds\" object", 0},
        {"good", R"({"version": 1, "sounds": {"a": {"files": ["a.ogg"]}}})", "", 1},
        {"a path out of the folder",
         R"({"version": 1, "sounds": {"a": {"files": ["../../etc/passwd"]}, "b": {"files": ["b.ogg"]}}})",
         "", 1},
        {"hidden, empty and non-text names",
         R"({"version": 1, "sounds": {"a": {"files": [".x"]}, "b": {"files": []}, "c": {"files": [3]}}})",
         "", 0},
        {"bad fields",
         R"({"version": 1, "sounds": {"a": {"files": ["a.ogg"], "bus": "loud"},
             "b": {"files": ["b.ogg"], "gain": 7}, "c": {"files": ["c.ogg"], "ref_distance": -1},
             "d": {"files": ["d.ogg"], "priority": "max"}, "e": {"files": ["e.ogg"], "rpm": -5}}})",
         "", 0},
    };
    // A case with an error text expects the whole table to be refused with that text. An empty
    // error means the table parses and bad entries are dropped one by one: with "../../etc/passwd"
    // in a and "b.ogg" in b, one sound is kept.
    for (const Case& c : cases) {
        std::string error;
        // Dropped entries print a line each, which is captured and thrown away here to keep the
        // test log short; the exact wording is checked once below.
        testing::internal::CaptureStdout();
        auto t = parse_sound_table(c.text, "/snd", &error);
        testing::internal::GetCapturedStdout();
        if (*c.error) {
            EXPECT_FALSE(t) << c.what;
            EXPECT_EQ(error, c.error) << c.what;
        } else {
            ASSERT_TRUE(t) << c.what << ": " << error;
            EXPECT_EQ(t->sounds.size(), c.kept) << c.what;
        }
    }
    testing::internal::CaptureStdout();
    auto t = parse_sound_table(
        R"({"version": 1, "sounds": {"a": {"files": ["../a.ogg"]}, "b": {"files": ["b.ogg"]}}})",
        "/snd", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[audio] sound a skipped: a file name that is not a plain name\n");
    ASSERT_TRUE(t);
    // File names come back joined to the folder handed to the parser, and the good entry survives
    // its bad neighbour.
    EXPECT_EQ(t->find("b")->files.front(), "/snd/b.ogg");
}

TEST(Ambience, LevelsByPlaceAndHour) {
    struct Case {
        Place place;
        double hour;
        AmbienceLevels levels;  // traffic, waves, birds, crickets
    };
    const Case cases[] = {
        {Place::City, 12.0, {1.0f, 0.0f, 0.1f, 0.0f}},
        {Place::City, 23.0, {0.5f, 0.0f, 0.0f, 0.35f}},
        {Place::Beach, 9.0, {0.25f, 1.0f, 0.0f, 0.0f}},
        {Place::Beach, 4.0, {0.125f, 1.0f, 0.0f, 0.5f}},
        {Place::Morro, 18.9, {0.2f, 0.0f, 0.9f, 0.0f}},
        {Place::Morro, 19.0, {0.1f, 0.0f, 0.0f, 1.0f}},
    };
    // The pairs straddle the change from day to night, which has already happened at 19.0 but not
    // at 18.9. Night halves the traffic (0.2 to 0.1 on the Morro), silences the birds and brings
    // in the crickets.
    for (const Case& c : cases)
        EXPECT_EQ(ambience_levels(c.place, c.hour), c.levels) << c.hour;
    // The first argument can outweigh the second: 45 gives Morro even with a second value of 0,
    // while 5 with 20 gives Beach. With a huge second value, 5 falls back to City.
    EXPECT_EQ(place_of(5.0f, 20.0f), Place::Beach);
    EXPECT_EQ(place_of(5.0f, 1e9f), Place::City);
    EXPECT_EQ(place_of(12.0f, 30.0f), Place::City);
    EXPECT_EQ(place_of(45.0f, 0.0f), Place::Morro);
}

TEST(Ambience, CrossfadesOverTwoAndAHalfSeconds) {
    AmbienceMix mix;
    const AmbienceLevels city = ambience_levels(Place::City, 12.0);
    const AmbienceLevels beach = ambience_levels(Place::Beach, 12.0);
    // 200 frames are 3.3 s, longer than a full fade, so the mix has come to rest on the city
    // levels before the move to the beach begins.
    for (int i = 0; i < 200; i++)
        mix.update(city, 1.0f / 60);
    EXPECT_EQ(mix.levels(), city);
    // Onto the sand: a second later the waves are at 0.4 and the traffic at 0.6.
    for (int i = 0; i < 60; i++)
        mix.update(beach, 1.0f / 60);
    // Levels move at a fixed 0.4 per second, not by a share of their gap. Traffic going from 1.0
    // to 0.25 is therefore at 0.6 after one second; a proportional fade would give 0.7.
    EXPECT_NEAR(mix.levels()[1], 0.4f, 1e-3f);
    EXPECT_NEAR(mix.levels()[0], 0.6f, 1e-3f);
    for (int i = 0; i < 120; i++)
        mix.update(beach, 1.0f / 60);
    // Exact equality holds because a level stops on its target instead of stepping past it,
    // although traffic needs just 1.9 of the 3 seconds.
    EXPECT_EQ(mix.levels(), beach);
}

TEST(GameAudioSettings, VolumesReadClampedAndApplied) {
    sound_root();
    // Starts without a settings file so that the defaults are what is read; it is removed again at
    // the end so the volumes stored here do not carry over into other tests.
    std::filesystem::remove(settings::path());
    EXPECT_DOUBLE_EQ(settings::volume("master"), 0.8);
    EXPECT_DOUBLE_EQ(settings::volume("music"), 0.5);
    EXPECT_DOUBLE_EQ(settings::volume("treble"), 0.0);
    EXPECT_FALSE(settings::set_volume("treble", 0.3));
    ASSERT_TRUE(settings::set_volume("master", 0.6));
    ASSERT_TRUE(settings::set_volume("effects", 1.7));
    ASSERT_TRUE(settings::set_volume("ambience", 0.25));
    ASSERT_TRUE(settings::set_volume("music", -2.0));
    EXPECT_DOUBLE_EQ(settings::volume("effects"), 1.0);
    EXPECT_DOUBLE_EQ(settings::volume("music"), 0.0);

    GameAudio ga;
    ga.start_with(audio::AudioEngine::create({.backend = audio::Backend::Null}));
    audio::AudioEngine& e = *ga.engine();
    EXPECT_FLOAT_EQ(e.master_gain(), 0.6f);
    EXPECT_FLOAT_EQ(e.bus_gain(audio::Bus::Effects), 1.0f);
    EXPECT_FLOAT_EQ(e.bus_gain(audio::Bus::Ui), 1.0f);
    EXPECT_FLOAT_EQ(e.bus_gain(audio::Bus::Ambience), 0.25f);
    EXPECT_FLOAT_EQ(e.bus_gain(audio::Bus::Music), 0.0f);
    // The engine is already running, so a newly stored volume has to reach it through
    // apply_volume_settings, without a restart.
    ASSERT_TRUE(settings::set_volume("master", 0.1));
    ga.apply_volume_settings();
    EXPECT_FLOAT_EQ(e.master_gain(), 0.1f);
    std::filesystem::remove(settings::path());
}

TEST(GameAudio, MissingSoundFileIsSkippedWithOneLine) {
    const std::string root = test::scratch_file("broken-assets");
    std::filesystem::create_directories(root + "/sounds");
    ASSERT_TRUE(os::write_file(
        root + "/sounds/sounds.json",
        R"({"version": 1, "sounds": {"ui_click": {"files": ["gone.ogg"], "bus": "ui"}}})"));
    setenv("VELMORA_ASSET_ROOT", root.c_str(), 1);
    AssetPath::reset();
    testing::internal::CaptureStdout();
    {
        // The inner scope destroys this GameAudio while stdout is still captured, so anything
        // printed during shutdown would fail the comparison too.
        GameAudio ga;
        ga.start_with(audio::AudioEngine::create({.backend = audio::Backend::Null}));
        ga.engine()->finish_loads();
        ga.play_ui("ui_click");
        for (int i = 0; i < 3; i++)
            ga.process(1.0 / 60);
        // A second request after the failed load must stay quiet: the expected output holds a
        // single skip line for both plays.
        ga.play_ui("ui_click");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[audio] 1 sounds, null backend\n[audio] skipped " + root +
                  "/sounds/gone.ogg: missing or unreadable\n");
    // No table at all: silent, one line.
    std::filesystem::remove(root + "/sounds/sounds.json");
    testing::internal::CaptureStdout();
    GameAudio silent;
    silent.start_with(audio::AudioEngine::create({.backend = audio::Backend::Null}));
    silent.play_ui("ui_click");
    silent.process(1.0 / 60);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[audio] no sounds: " + root + "/sounds/sounds.json is missing\n");
}

TEST(GameAudio, ButtonsClickAndNoticesChime) {
    sound_root();
    GameAudio ga;
    ga.start_with(audio::AudioEngine::create({.backend = audio::Backend::Null}));
    ga.engine()->finish_loads();
    Button b("OK");
    b.pressed.connect([] {});
    EXPECT_EQ(ga.engine()->stats().voices, 4);  // the four ambience beds, silent
    InputEvent enter = InputEvent::key_event(SDL_SCANCODE_RETURN, true);
    // Neither the button nor Net is handed to the GameAudio; starting it must have hooked both.
    // Each sound shows up as one more voice straight away, before any frame is processed.
    b.gui_input(enter, {0, 0});
    EXPECT_EQ(ga.engine()->stats().voices, 5);
    Net().notice.emit(0, "Bem-vindo");
    EXPECT_EQ(ga.engine()->stats().voices, 6);
    ga.process(1.0 / 60);
    EXPECT_EQ(ga.engine()->stats().audible, 2);  // the click and the chime; the beds are silent
}

// The fundamental of a harmonic sound by autocorrelation, searched between lo and hi Hz.
double fundamental(const std::vector<float>& s, size_t from, size_t n, double lo, double hi) {
    const int rate = 44100;
    double best = -1e30;
    int best_lag = 0;
    // Lags run from the shortest period to the longest: 260 Hz down to 150 Hz means 169 to 294
    // samples. One lag step near 208 Hz is about 1 Hz, well inside the tolerance of 5.
    for (int lag = int(rate / hi); lag <= int(rate / lo); lag++) {
        double acc = 0, e0 = 0, e1 = 0;
        for (size_t i = from; i + size_t(lag) < from + n; i++) {
            acc += double(s[i]) * s[i + size_t(lag)];
            e0 += double(s[i]) * s[i];
            e1 += double(s[i + size_t(lag)]) * s[i + size_t(lag)];
        }
        // Dividing by the energy of both stretches keeps longer lags, which sum fewer pairs,
        // comparable with shorter ones. The small constant avoids 0 / 0 on silence.
        const double c = acc / std::sqrt(e0 * e1 + 1e-12);
        if (c > best) {
            best = c;
            best_lag = lag;
        }
    }
    return best_lag ? double(rate) / best_lag : 0.0;
}

TEST(GameAudio, RenderedCarPassingRisesFallsAndDropsInPitch) {
    // The generated car at a steady 5785 rpm (near the top of second gear, full throttle) drives
    // past 6 m in front of the listener at 25 m/s, from 75 m left to 75 m right, mixed on the
    // loopback device and written to car_pass_engine.wav.
    sound_root();
    std::string error;
    auto table = load_sound_table(GameAudio::sound_folder(), &error);
    ASSERT_TRUE(table) << error;
    auto eng = audio::AudioEngine::create({.backend = audio::Backend::Loopback});
    ASSERT_EQ(eng->backend(), audio::Backend::Loopback);
    CarSound car(*eng, *table);
    // Loading has to be complete before the first frame is rendered, or the opening loudness
    // windows could miss part of the engine sound.
    eng->finish_loads();
    const int RATE = 44100, FRAME = RATE / 60;
    std::vector<int16_t> buf(size_t(FRAME) * 2), stereo;
    std::vector<float> mono;
    for (int f = 0; f < 6 * 60; f++) {
        const float t = float(f) / 60.0f;
        // Speed and gear are held fixed to keep the rpm steady: (41.93 - 22) / 20 x 4300 + 1500 =
        // 5785. No velocity is passed, so the Doppler shift has to come from the position changing
        // between frames.
        car.update(
            {.position = {-75.0f + 25.0f * t, 0, -6}, .kmh = 41.93f, .gear = 2, .throttle = 1.0f});
        eng->update(1.0 / 60);
        eng->render(buf.data(), FRAME);
        stereo.insert(stereo.end(), buf.begin(), buf.end());
        // Averages left and right and scales to -1..1 in one step: dividing by 65536 is half the
        // sum over 32768.
        for (int i = 0; i < FRAME; i++)
            mono.push_back((buf[size_t(2 * i)] + buf[size_t(2 * i + 1)]) / 65536.0f);
    }
    EXPECT_NEAR(car.rpm(), 5785.0f, 1.0f);
    ASSERT_TRUE(audio::write_wav(test::scratch_file("car_pass_engine.wav"), stereo.data(),
                                 stereo.size() / 2, 2, RATE, &error));
    auto rms = [&](size_t from) {
        double acc = 0;
        for (size_t i = from; i < from + size_t(RATE) / 2; i++)
            acc += double(mono[i]) * mono[i];
        return std::sqrt(acc / (RATE / 2));
    };
    std::vector<double> loud;
    // Twelve half-second windows of 22050 samples cover exactly the 360 frames of 735 samples.
    for (size_t w = 0; w < 12; w++)
        loud.push_back(rms(w * size_t(RATE) / 2));
    // The car is nearest at 3 s, the border between windows 5 and 6. Those two mirror each other,
    // so they are not compared; loudness must rise up to window 5 and fall from window 6 on.
    for (size_t i = 1; i < 6; i++)
        EXPECT_GT(loud[i], loud[i - 1]) << "window " << i;
    for (size_t i = 7; i < 12; i++)
        EXPECT_LT(loud[i], loud[i - 1]) << "window " << i;
    // 5785 rpm plays the 5400 loop (180 Hz firing) at 1.071: 192.8 Hz at rest; coming at
    // ~25 m/s it is raised by 343.3 / (343.3 - 25 cos a), going lowered by 343.3 / (343.3 + ...).
    const double coming = fundamental(mono, size_t(RATE) / 2, size_t(RATE) / 2, 150, 260);
    // Measured from 5 s, with the car 50 to 62.5 m past the listener, mirroring the approach
    // window from 0.5 s. The 150 to 260 Hz range spans less than an octave, so double or half the
    // true pitch falls outside it.
    const double going = fundamental(mono, 5 * size_t(RATE), size_t(RATE) / 2, 150, 260);
    EXPECT_NEAR(coming, 208.0, 5.0);
    EXPECT_NEAR(going, 180.0, 5.0);
}

}  // namespace
}  // namespace vel
