/*
 * Checks Ogg Vorbis decoding, both whole and streamed, WAV writing and reading, and how the audio
 * engine treats good and broken sounds. Input comes from generated tones and small scratch files.
 * The decoders report failure through an empty result and an error text, which the tests compare
 * word for word where it matters. The engine tests use the null backend, where time advances only
 * by the amounts passed to update, so they need no sound device and no waiting. They call
 * finish_loads before relying on a sound's state, because a load may still be pending when its id
 * is returned.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/audio/audio_engine.h"
#include "engine/audio/pcm.h"
#include "engine/jobs/worker_pool.h"
#include "tests/engine/audio/tone.h"

namespace vel::audio {
namespace {

TEST(Decode, ToneKeepsRateChannelsAndLength) {
    std::string error;
    auto mono = decode_vorbis(test::tone_ogg(440, 0.5), &error);
    ASSERT_TRUE(mono) << error;
    EXPECT_EQ(mono->rate, 44100);
    EXPECT_EQ(mono->channels, 1);
    EXPECT_EQ(mono->frames(), 22050u);
    auto stereo = decode_vorbis(test::tone_ogg(440, 0.25, 2), &error);
    ASSERT_TRUE(stereo) << error;
    EXPECT_EQ(stereo->channels, 2);
    // Frames count one sample per channel, so a quarter of a second at 44100 Hz is 11025 in stereo
    // too, not twice that.
    EXPECT_EQ(stereo->frames(), 11025u);
}

TEST(Decode, BrokenInputGivesAnErrorNeverACrash) {
    const std::string good = test::tone_ogg(440, 0.5);
    std::string noise(4000, '\0');
    // The noise is computed from the position, so every run sees the same bytes and a failure can
    // be repeated.
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = char((i * 2654435761u) >> 13);
    std::string flipped = good;
    // The first 200 bytes stay intact and then every 97th is inverted, so the damage falls beyond
    // the start of the file.
    for (size_t i = 200; i < flipped.size(); i += 97)
        flipped[i] = char(~flipped[i]);
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"empty", "", "not an Ogg Vorbis file"},
        {"noise", noise, "not an Ogg Vorbis file"},
        {"ogg magic, then nothing", "OggS", "not an Ogg Vorbis file"},
        {"a WAV header", "RIFF\x24\0\0\0WAVEfmt ", "not an Ogg Vorbis file"},
        {"headers only", good.substr(0, 120), "not an Ogg Vorbis file"},
        {"three channels", test::tone_ogg(440, 0.1, 3),
         "unsupported layout (3 channels at 44100 Hz)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decode_vorbis(c.bytes, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // The stream takes shared ownership of the encoded bytes, since it goes on reading them
        // after open returns.
        auto shared = std::make_shared<const std::string>(c.bytes);
        EXPECT_FALSE(VorbisStream::open(shared, &error)) << c.what;
    }
    // Damaged packets decode to something or fail; either way the decoders return.
    std::string error;
    (void)decode_vorbis(flipped, &error);
    (void)decode_vorbis(good.substr(0, good.size() / 2), &error);
    // The third argument limits the length in seconds; the tone lasts 0.5 s, so a valid file is
    // refused.
    EXPECT_FALSE(decode_vorbis(good, &error, 0.1));
    EXPECT_EQ(error, "longer than 0.1 s");
}

TEST(Decode, StreamLoopsWithoutAGap) {
    std::string error;
    auto s =
        VorbisStream::open(std::make_shared<const std::string>(test::tone_ogg(441, 0.1)), &error);
    ASSERT_TRUE(s) << error;
    std::vector<int16_t> buf(10000);
    EXPECT_EQ(s->read(buf.data(), 10000, true), 10000u);  // 0.1 s is 4410 frames: wraps twice
    // 10000 frames are two full passes of 4410 and 1180 of a third, so a looping read stops
    // mid-sound and is not at the end.
    EXPECT_FALSE(s->at_end());
    // Without the rewind the next read would carry on at frame 1180 and return only 3230 frames.
    s->rewind();
    EXPECT_EQ(s->read(buf.data(), 10000, false), 4410u);
    EXPECT_TRUE(s->at_end());
}

TEST(Decode, WavRoundTrip) {
    // Four stereo frames, interleaved. Both ends of the 16-bit range are included, so scaling or
    // clipping on the way through would show.
    const std::vector<int16_t> pcm = {0, 1000, -1000, 32767, -32768, 5, 6, 7};
    const std::string path = test::scratch_file("round.wav");
    std::string error;
    ASSERT_TRUE(write_wav(path, pcm.data(), 4, 2, 22050, &error)) << error;
    auto back = read_wav(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->rate, 22050);
    EXPECT_EQ(back->channels, 2);
    EXPECT_EQ(back->samples, pcm);
    EXPECT_FALSE(read_wav(test::scratch_file("absent.wav"), &error));
}

TEST(Decode, MissingAndBrokenFilesAreSkippedWithOneLineEach) {
    const std::string broken = test::scratch_file("broken.ogg");
    ASSERT_TRUE(os::write_file(broken, "OggS but not really a sound file"));
    const std::string good = test::write_tone("good.ogg", 440, 0.2);
    testing::internal::CaptureStdout();
    {
        // The engine lives in its own block so that it is destroyed before the captured output is
        // read.
        auto eng = AudioEngine::create({.backend = Backend::Null});
        const SoundId missing = eng->load(test::scratch_file("nowhere.ogg"));
        const SoundId bad = eng->load(broken);
        const SoundId bad_stream = eng->load(broken, true);
        const SoundId ok = eng->load(good);
        const VoiceId early = eng->play(bad, {});
        EXPECT_NE(early, 0u);  // accepted while loading
        eng->finish_loads();
        // A voice accepted before its sound failed is not dropped by the failure alone; these
        // updates give the engine the chance to retire it.
        for (int i = 0; i < 3; i++)
            eng->update(1.0 / 60);
        EXPECT_TRUE(eng->has_failed(missing));
        EXPECT_TRUE(eng->has_failed(bad));
        EXPECT_TRUE(eng->has_failed(bad_stream));
        EXPECT_TRUE(eng->is_ready(ok));
        EXPECT_FALSE(eng->is_playing(early));
        // Once the failure is known, play returns 0 straight away, unlike the early call above.
        EXPECT_EQ(eng->play(missing, {}), 0u);
        EXPECT_NE(eng->play(ok, {}), 0u);
        EXPECT_EQ(eng->stats().sounds_failed, 3);
        EXPECT_EQ(eng->stats().sounds_ready, 1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Loading the same broken path twice gives two ids and two lines, and the lines follow the
    // order of the load calls. The good sound prints nothing.
    EXPECT_EQ(out, "[audio] skipped " + test::scratch_file("nowhere.ogg") +
                       ": missing or unreadable\n"
                       "[audio] skipped " +
                       broken +
                       ": not an Ogg Vorbis file\n"
                       "[audio] skipped " +
                       broken + ": not an Ogg Vorbis file\n");
}

TEST(Decode, NullBackendKeepsTimeAndTheLimit) {
    auto eng = AudioEngine::create({.backend = Backend::Null, .max_voices = 4});
    EXPECT_EQ(eng->backend(), Backend::Null);
    const SoundId s = eng->load(test::write_tone("half.ogg", 440, 0.5));
    eng->finish_loads();
    EXPECT_DOUBLE_EQ(eng->duration(s), 0.5);
    std::vector<VoiceId> v;
    // The voices sit at x = 1, 11, 21, 31, 41 and 51. With a limit of four, the nearest stay
    // audible and the farthest does not.
    for (int i = 0; i < 6; i++)
        v.push_back(eng->play(s, {.position = {float(i * 10 + 1), 0, 0}}));
    eng->update(0.1);
    EXPECT_EQ(eng->stats().audible, 4);
    EXPECT_TRUE(eng->is_audible(v[0]));
    EXPECT_FALSE(eng->is_audible(v[5]));
    for (int i = 0; i < 3; i++)
        eng->update(0.1);
    EXPECT_TRUE(eng->is_playing(v[0]));  // 0.4 s in
    eng->update(0.11);                   // 0.51 s: over
    EXPECT_FALSE(eng->is_playing(v[0]));
    // All six voices are gone, so those over the limit kept time silently and ended with the rest.
    EXPECT_EQ(eng->stats().voices, 0);
}

}  // namespace
}  // namespace vel::audio
