/*
 * Decodes Ogg Vorbis bytes held in memory into 16-bit interleaved samples, and moves such samples
 * to and from RIFF WAV files. libvorbisfile pulls its input through the MemReader callbacks, and
 * whole decoding, probing and streaming all start in open_vorbis, which fixes the rate and channel
 * count that later pieces are compared with. Whoever gets an opened OggVorbis_File from it must
 * end with ov_clear on each path out. The WAV half builds and parses its header byte by byte with
 * the put_ and get_ helpers.
 */
#include "engine/audio/pcm.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace vel::audio {
namespace {

// A read position in bytes held in memory, for libvorbisfile's callbacks.
struct MemReader {
    // The bytes are borrowed and must outlive the reader. pos stays within 0..size, so size - pos
    // cannot wrap around.
    const char* data = nullptr;
    size_t size = 0, pos = 0;
};

size_t mem_read(void* dst, size_t size, size_t n, void* src) {
    auto* r = static_cast<MemReader*>(src);
    // Guards the division below.
    if (size == 0) return 0;
    // Copies whole items only, like fread: with 10 bytes left and items of 4, at most 2 are taken
    // and pos moves by 8.
    const size_t want = std::min(n, (r->size - r->pos) / size);
    std::memcpy(dst, r->data + r->pos, want * size);
    r->pos += want * size;
    return want;
}

int mem_seek(void* src, ogg_int64_t off, int whence) {
    auto* r = static_cast<MemReader*>(src);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? ogg_int64_t(r->pos)
                                            : ogg_int64_t(r->size);
    const ogg_int64_t to = base + off;
    // Landing exactly on size is allowed, since libvorbisfile seeks to the end to learn the
    // length. A refused seek leaves pos unchanged.
    if (to < 0 || to > ogg_int64_t(r->size)) return -1;
    r->pos = size_t(to);
    return 0;
}

long mem_tell(void* src) {
    return long(static_cast<MemReader*>(src)->pos);
}

// The null entry is the close callback: the reader owns nothing to close.
constexpr ov_callbacks MEM_CALLBACKS{mem_read, mem_seek, nullptr, mem_tell};

// Opens the reader's bytes; on success the caller owns vf (ov_clear).
bool open_vorbis(MemReader& r, OggVorbis_File& vf, int& rate, int& channels, std::string* error) {
    // vf keeps the address of r, so r must stay in place until ov_clear. After a failed open
    // libvorbisfile has already released vf, so only the layout refusal below clears it.
    const int rc = ov_open_callbacks(&r, &vf, nullptr, 0, MEM_CALLBACKS);
    if (rc != 0) {
        if (error)
            *error = rc == OV_ENOTVORBIS ? "not an Ogg Vorbis file" : "unreadable Ogg stream";
        return false;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 8000 ||
        info->rate > 96000) {
        if (error)
            *error = info ? fmt::format("unsupported layout ({} channels at {} Hz)", info->channels,
                                        info->rate)
                          : "no stream information";
        ov_clear(&vf);
        return false;
    }
    rate = int(info->rate);
    channels = info->channels;
    return true;
}

}  // namespace

std::optional<PcmClip> decode_vorbis(std::string_view bytes, std::string* error,
                                     double max_seconds) {
    MemReader r{bytes.data(), bytes.size(), 0};
    OggVorbis_File vf;
    PcmClip clip;
    if (!open_vorbis(r, vf, clip.rate, clip.channels, error)) return std::nullopt;
    // The limit counts single values, not frames: 30 s of 44100 Hz stereo is 1,323,000 frames or
    // 2,646,000 values.
    const size_t max_values = size_t(max_seconds * clip.rate) * size_t(clip.channels);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total > 0)
        clip.samples.reserve(std::min(size_t(total) * size_t(clip.channels), max_values));
    char buf[8192];
    int section = 0;
    for (;;) {
        // Asks for little-endian, 2-byte, signed samples. The result is in bytes: a full buffer of
        // 8192 is 4096 values, or 2048 stereo frames.
        const long got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (got == 0) break;
        if (got < 0) {
            if (error) *error = "corrupt audio data";
            ov_clear(&vf);
            return std::nullopt;
        }
        // A chained stream may change its layout mid-way: refuse rather than garble.
        const vorbis_info* info = ov_info(&vf, section);
        if (!info || info->channels != clip.channels || info->rate != clip.rate) {
            if (error) *error = "stream changes its layout";
            ov_clear(&vf);
            return std::nullopt;
        }
        const size_t values = size_t(got) / 2;
        // Tested before samples grows, so a clip over the limit is refused rather than cut short.
        if (clip.samples.size() + values > max_values) {
            if (error) *error = fmt::format("longer than {:g} s", max_seconds);
            ov_clear(&vf);
            return std::nullopt;
        }
        const size_t at = clip.samples.size();
        clip.samples.resize(at + values);
        std::memcpy(clip.samples.data() + at, buf, values * 2);
    }
    ov_clear(&vf);
    if (clip.samples.empty()) {
        if (error) *error = "no audio in the file";
        return std::nullopt;
    }
    return clip;
}

std::optional<PcmInfo> probe_vorbis(std::string_view bytes, std::string* error) {
    MemReader r{bytes.data(), bytes.size(), 0};
    OggVorbis_File vf;
    PcmInfo info;
    if (!open_vorbis(r, vf, info.rate, info.channels, error)) return std::nullopt;
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    ov_clear(&vf);
    // A negative total is a libvorbisfile error code and is refused like an empty file.
    if (total <= 0) {
        if (error) *error = "no audio in the file";
        return std::nullopt;
    }
    info.seconds = double(total) / info.rate;
    return info;
}

// Kept on the heap so that reader, whose address vf holds, never moves. bytes shares ownership of
// the string that reader points into.
struct VorbisStream::State {
    std::shared_ptr<const std::string> bytes;
    MemReader reader;
    OggVorbis_File vf;
};

std::unique_ptr<VorbisStream> VorbisStream::open(std::shared_ptr<const std::string> bytes,
                                                 std::string* error) {
    if (!bytes) {
        if (error) *error = "no data";
        return nullptr;
    }
    std::unique_ptr<VorbisStream> s(new VorbisStream());
    s->st_ = std::make_unique<State>();
    s->st_->bytes = std::move(bytes);
    s->st_->reader = MemReader{s->st_->bytes->data(), s->st_->bytes->size(), 0};
    if (!open_vorbis(s->st_->reader, s->st_->vf, s->rate_, s->channels_, error)) {
        // Without a state the destructor skips ov_clear, which must not run on a vf that failed to
        // open or is already cleared.
        s->st_.reset();
        return nullptr;
    }
    return s;
}

VorbisStream::~VorbisStream() {
    if (st_) ov_clear(&st_->vf);
}

void VorbisStream::rewind() {
    if (ov_pcm_seek(&st_->vf, 0) == 0) end_ = false;
}

// ov_read often returns less than asked, so the loop gathers pieces until out is full. Once error_
// is set, later calls return 0 at once. The end shows only when ov_read gives 0, so a call that
// exactly fills out can leave at_end() false until the next one.
size_t VorbisStream::read(int16_t* out, size_t frames, bool loop) {
    size_t done = 0;
    int wraps = 0;
    while (done < frames && error_.empty()) {
        int section = 0;
        const size_t want_bytes = (frames - done) * size_t(channels_) * 2;
        // The request is capped at 1 MiB to fit the int parameter; the loop asks again for the
        // rest.
        const long got = ov_read(&st_->vf, reinterpret_cast<char*>(out + done * size_t(channels_)),
                                 int(std::min<size_t>(want_bytes, 1 << 20)), 0, 2, 1, &section);
        if (got < 0) {
            error_ = "corrupt audio data";
            break;
        }
        if (got == 0) {
            // An empty loop would spin: one wrap without new audio ends it.
            if (!loop || ++wraps > 1 || ov_pcm_seek(&st_->vf, 0) != 0) {
                end_ = true;
                break;
            }
            continue;
        }
        const vorbis_info* info = ov_info(&st_->vf, section);
        // The piece just decoded is already in out but is not added to done, so the caller does
        // not count it.
        if (!info || info->channels != channels_ || info->rate != rate_) {
            error_ = "stream changes its layout";
            break;
        }
        // Audio arrived since the last wrap, so a short loop may wrap many times within one call.
        wraps = 0;
        done += size_t(got) / (size_t(channels_) * 2);
    }
    return done;
}

namespace {
// Lowest byte first, as RIFF requires: 0x01020304 is stored as 04 03 02 01.
void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++)
        s.push_back(char((v >> (8 * i)) & 0xff));
}
void put_u16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char(v >> 8));
}
uint32_t get_u32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // The uint8_t cast stops a byte of 0x80 or more from being sign-extended over the higher bits.
    for (int i = 0; i < 4; i++)
        v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return v;
}
uint16_t get_u16(const std::string& s, size_t at) {
    return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
}
}  // namespace

bool write_wav(const std::string& path, const int16_t* samples, size_t frames, int channels,
               int rate, std::string* error) {
    const uint32_t data_bytes = uint32_t(frames * size_t(channels) * 2);
    std::string h;
    h += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36: 100
    // stereo frames give 400 data bytes and a size of 436.
    put_u32(h, 36 + data_bytes);
    h += "WAVEfmt ";
    put_u32(h, 16);
    put_u16(h, 1);
    put_u16(h, uint16_t(channels));
    put_u32(h, uint32_t(rate));
    // Bytes per second: 48000 Hz stereo gives 192000.
    put_u32(h, uint32_t(rate * channels * 2));
    put_u16(h, uint16_t(channels * 2));
    put_u16(h, 16);
    h += "data";
    put_u32(h, data_bytes);
    std::ofstream f(path, std::ios::binary);
    if (f) {
        f.write(h.data(), std::streamsize(h.size()));
        f.write(reinterpret_cast<const char*>(samples), std::streamsize(data_bytes));
    }
    if (!f) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::optional<PcmClip> read_wav(const std::string& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto fail = [&](const char* why) -> std::optional<PcmClip> {
        if (error) *error = fmt::format("{}: {}", path, why);
        return std::nullopt;
    };
    // A file that could not be opened reads as empty and is refused here too.
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0)
        return fail("not a WAV file");
    PcmClip clip;
    size_t at = 12;
    bool have_fmt = false;
    while (at + 8 <= s.size()) {
        const std::string id = s.substr(at, 4);
        const size_t len = get_u32(s, at + 4);
        // The loop condition keeps at + 8 within the file, so this subtraction cannot wrap, and a
        // chunk that passes lies fully inside s.
        if (len > s.size() - at - 8) return fail("truncated chunk");
        if (id == "fmt " && len >= 16) {
            // Offsets include the 8-byte chunk header: format at 8, channels at 10, rate at 12,
            // bits per sample at 22. The 16-byte minimum keeps them all inside the chunk.
            if (get_u16(s, at + 8) != 1 || get_u16(s, at + 22) != 16) return fail("not 16-bit PCM");
            clip.channels = get_u16(s, at + 10);
            clip.rate = int(get_u32(s, at + 12));
            have_fmt = clip.channels > 0;
        } else if (id == "data" && have_fmt) {
            // Halving drops an odd last byte. A data chunk that comes before a usable fmt chunk is
            // skipped like an unknown one.
            clip.samples.resize(len / 2);
            std::memcpy(clip.samples.data(), s.data() + at + 8, clip.samples.size() * 2);
            return clip;
        }
        // Chunks are padded to even length: a len of 5 advances by 14.
        at += 8 + len + (len & 1);
    }
    return fail("no audio data");
}

}  // namespace vel::audio
