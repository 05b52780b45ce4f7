#pragma once
// Decoded sound: 16-bit interleaved PCM, Ogg Vorbis decoding (a whole clip at once, or a stream
// decoded a chunk at a time) and writing a WAV file.
//
// Every input is outside data: a clip that is not Ogg Vorbis, has more than two channels, a rate
// outside 8-96 kHz, or is longer than the limit gives an error text, never a crash. Decoding
// functions touch only their arguments, so they run on any thread (the mixer runs them on the
// worker pool); one VorbisStream is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel::audio {

struct PcmClip {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved, frames() * channels values

    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double seconds() const { return rate > 0 ? double(frames()) / rate : 0.0; }
};

// Longest clip decoded whole: longer sounds are streamed.
inline constexpr double MAX_CLIP_SECONDS = 30.0;

// Decodes a whole Ogg Vorbis file held in memory; nullopt with *error on failure.
std::optional<PcmClip> decode_vorbis(std::string_view bytes, std::string* error,
                                     double max_seconds = MAX_CLIP_SECONDS);

// The layout and length of an Ogg Vorbis file without decoding it (the null backend keeps time
// by it); nullopt with *error when it is not playable.
struct PcmInfo {
    int rate = 0, channels = 0;
    double seconds = 0.0;
};
std::optional<PcmInfo> probe_vorbis(std::string_view bytes, std::string* error);

// Incremental decoding of an Ogg Vorbis file held in memory (shared, never copied), for music
// and ambience. read() fills up to `frames` frames and, when looping, wraps to the start.
class VorbisStream {
  public:
    // Null with *error when the bytes are not a playable Ogg Vorbis stream.
    static std::unique_ptr<VorbisStream> open(std::shared_ptr<const std::string> bytes,
                                              std::string* error);
    ~VorbisStream();
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Frames written to out (capacity frames * channels()); fewer than asked only at the end
    // of a non-looping stream or on a decoding error (then error() is set). No allocation.
    size_t read(int16_t* out, size_t frames, bool loop);
    bool at_end() const { return end_; }
    const std::string& error() const { return error_; }
    void rewind();

  private:
    VorbisStream() = default;
    struct State;
    std::unique_ptr<State> st_;
    int rate_ = 0, channels_ = 0;
    bool end_ = false;
    std::string error_;
};

// Writes 16-bit PCM as a RIFF WAV file; false with *error when it cannot be written.
bool write_wav(const std::string& path, const int16_t* samples, size_t frames, int channels,
               int rate, std::string* error);
// Reads a 16-bit PCM WAV file (tests and tools).
std::optional<PcmClip> read_wav(const std::string& path, std::string* error);

}  // namespace vel::audio
