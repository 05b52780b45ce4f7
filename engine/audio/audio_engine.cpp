/*
 * Plays sounds through OpenAL, or just keeps voice clocks running when there is no context. load()
 * stores a Sound and hands its decoding to a pool job, which publishes the result through an
 * atomic state; take_loads() then adopts it on the main thread and uploads whole clips. play()
 * merely fills a voice slot: update() advances time, ranks the slots, takes sources from losers
 * and binds them to winners. Streamed voices pass chunks between a pool job and the main thread,
 * with a busy flag deciding who owns them. Gains, pitch and positions are stored and reach OpenAL
 * at the next update().
 */
#include "engine/audio/audio_engine.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "engine/audio/pcm.h"
#include "engine/core/log.h"
#include "engine/jobs/worker_pool.h"
#include "engine/os/files.h"

namespace vel::audio {
namespace {

constexpr uint64_t MAX_FILE_BYTES = 64ull << 20;
// Sets of chunks are held as bits of a uint32_t, so this count must stay at 32 or below.
constexpr int STREAM_CHUNKS = 4;
constexpr size_t STREAM_CHUNK_FRAMES = 8192;  // four of them: ~0.75 s queued at 44.1 kHz

enum class LoadState : int { Loading = 0, Ready = 1, Failed = 2 };

// Every count other than 2 is treated as mono, so the 16-bit data passed with this format must
// have one or two channels.
ALenum al_format(int channels) {
    return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

}  // namespace

// One loaded file, shared by all voices that play it. The engine holds it by unique_ptr and keeps
// it until destruction, so the loading job can use a raw pointer while the table grows.
struct Sound {
    std::string path;
    bool stream = false;
    // The job's release store here makes its other writes visible to a thread that reads the final
    // state with acquire. After that only take_loads() changes it, from Ready to Failed when
    // OpenAL refuses the data.
    std::atomic<int> state{int(LoadState::Loading)};
    WorkerPool::Id job = 0;
    // Written by the loading job before it publishes the state; read-only afterwards.
    PcmClip clip;
    // Shared ownership lets each voice open its own decoder over the same compressed bytes without
    // copying them.
    std::shared_ptr<const std::string> bytes;  // streams: the compressed file
    int rate = 0, channels = 0;
    double seconds = 0.0;
    std::string error;
    // Main thread.
    ALuint buffer = 0;
    // Separate from the state so that a sound becomes ready or failed for callers at one point, in
    // take_loads(), and not in the middle of a frame when the job happens to end.
    bool taken = false;  // the main thread has seen the final state
};

enum class ChunkState : uint8_t { Free, Filled, Queued };

// Decoder and chunk ring of one streamed voice. While busy is true the job owns dec, chunk, frames
// and ended; the main thread may touch them again once it has read busy as false with acquire.
struct StreamState {
    std::unique_ptr<VorbisStream> dec;
    std::array<ALuint, STREAM_CHUNKS> buffers{};
    std::array<std::vector<int16_t>, STREAM_CHUNKS> chunk;
    std::array<size_t, STREAM_CHUNKS> frames{};
    // Main thread only. A chunk stays Free while the job fills it; busy and job_mask are what keep
    // it from being handed out twice.
    std::array<ChunkState, STREAM_CHUNKS> state{};
    std::atomic<bool> busy{false};
    WorkerPool::Id job = 0;
    uint32_t job_mask = 0;  // chunks the running job fills
    bool ended = false;     // decoder reached the end (non-looping) or failed
};

// One slot of the voice table; id 0 marks it empty. A voice without a source is virtual: its time
// still advances, so a whole clip can later start at the right offset.
struct Voice {
    VoiceId id = 0;
    SoundId sound = 0;
    PlayParams p;
    glm::vec3 last_pos{0.0f}, velocity{0.0f};
    bool moved = false;
    double time = 0.0;  // seconds into the sound
    uint64_t order = 0;
    int source = -1;  // index into the source pool
    bool finished = false;
    std::unique_ptr<StreamState> stream;
};

// All engine state. A null context means the Null backend, so code that calls OpenAL or indexes
// sources must check al() first or be reachable only with a context.
struct AudioEngine::Impl {
    Options opt;
    Backend backend = Backend::Null;
    WorkerPool* pool = nullptr;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;
    LPALCDEVICEPAUSESOFT device_pause = nullptr;
    LPALCDEVICERESUMESOFT device_resume = nullptr;
    int rate = 0;

    std::vector<std::unique_ptr<Sound>> sounds;  // id - 1
    std::vector<Voice> voices;                   // max_tracked slots
    std::vector<ALuint> sources;
    // Mirrors Voice::source: bind_source() and release_source() change both sides together, and
    // update() searches this list for free sources.
    std::vector<int> source_owner;  // voice slot per source, -1 free
    std::vector<VoiceRank> ranks;   // scratch, per slot
    std::unique_ptr<bool[]> chosen;
    uint64_t serial = 0, order = 0;
    std::array<float, BUS_COUNT> bus{1, 1, 1, 1};
    float master = 1.0f;
    bool paused = false;
    Transform3D listener;
    glm::vec3 listener_last{0.0f};
    bool listener_moved = false;
    int audible = 0;

    bool al() const { return context != nullptr; }

    // Ids are the table index plus one, so id 1 is sounds[0], and both 0 and ids past the end give
    // null.
    Sound* sound(SoundId id) const {
        return id >= 1 && id <= sounds.size() ? sounds[id - 1].get() : nullptr;
    }
    // The low 12 bits of an id are the slot and the rest a serial. Id 12293 is serial 3 in slot 5
    // (3 * 4096 + 5). Comparing the whole id makes an old handle fail once its slot is freed or
    // reused.
    Voice* voice(VoiceId id) {
        if (id == 0) return nullptr;
        const size_t slot = size_t(id & 0xfff);
        if (slot >= voices.size() || voices[slot].id != id) return nullptr;
        return &voices[slot];
    }
    const Voice* voice(VoiceId id) const { return const_cast<Impl*>(this)->voice(id); }

    bool open(const Options& o);
    void close();
    void take_loads();
    void release_source(Voice& v);
    void bind_source(Voice& v, int src);
    void apply_source(const Voice& v);
    void stream_service(Voice& v);
    void stream_start(Voice& v, const Sound& s);
    void free_voice(Voice& v);
};

// Returns false whenever the engine should run as Null, with the device closed again if it had
// been opened. On success the context is current and sources holds as many names as OpenAL
// granted.
bool AudioEngine::Impl::open(const Options& o) {
    if (o.backend == Backend::Null) return false;
    if (o.backend == Backend::Loopback) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            log_line("[audio]", "no loopback device in this OpenAL: null backend");
            return false;
        }
        auto open_loop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_samples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open_loop || !render_samples || !(device = open_loop(nullptr))) {
            log_line("[audio]", "the loopback device did not open: null backend");
            return false;
        }
        rate = std::clamp(o.loopback_rate, 8000, 96000);
    } else {
        device = alcOpenDevice(nullptr);
        if (!device) {
            log_line("[audio]", "no sound device: null backend");
            return false;
        }
        // OpenAL Soft's own null output mixes for nobody: ours costs nothing.
        const char* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
        if (name && std::strcmp(name, "No Output") == 0) {
            alcCloseDevice(device);
            device = nullptr;
            log_line("[audio]", "no sound device: null backend");
            return false;
        }
        if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
            device_pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(
                alcGetProcAddress(device, "alcDevicePauseSOFT"));
            device_resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(
                alcGetProcAddress(device, "alcDeviceResumeSOFT"));
        }
    }
    // The source counts are hints for the context. The list is made of key and value pairs and
    // must end with a single 0, pushed after the optional loopback pairs.
    std::vector<ALCint> attrs = {ALC_MONO_SOURCES, o.max_voices, ALC_STEREO_SOURCES, 8};
    if (o.backend == Backend::Loopback) {
        // A fixed mix for tests: plain stereo panning, no HRTF, no limiter.
        attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                   ALC_SHORT_SOFT, ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE,
                                   ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
    }
    attrs.push_back(0);
    context = alcCreateContext(device, attrs.data());
    if (!context || !alcMakeContextCurrent(context)) {
        log_line("[audio]", "the OpenAL context did not start: null backend");
        close();
        return false;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alSpeedOfSound(343.3f);
    alDopplerFactor(1.0f);
    sources.resize(size_t(o.max_voices));
    size_t made = 0;
    // Stops at the first refusal and keeps what was made: if 32 are asked for and the 20th fails,
    // 19 remain, and max_voices() reports 19 as the ranking limit.
    for (; made < sources.size(); made++) {
        alGenSources(1, &sources[made]);
        if (alGetError() != AL_NO_ERROR) break;
    }
    sources.resize(made);
    source_owner.assign(made, -1);
    backend = o.backend;
    return true;
}

// Also used by open() when the context fails, so it copes with a missing context and an empty
// source list. Clearing context and device makes al() false and a second call harmless.
void AudioEngine::Impl::close() {
    if (context) {
        for (ALuint s : sources)
            alSourceStop(s);
        for (auto& v : voices)
            if (v.stream) alDeleteBuffers(STREAM_CHUNKS, v.stream->buffers.data());
        if (!sources.empty()) alDeleteSources(ALsizei(sources.size()), sources.data());
        for (auto& s : sounds)
            if (s->buffer) alDeleteBuffers(1, &s->buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    sources.clear();
    if (device) alcCloseDevice(device);
    device = nullptr;
}

// Falls back to Null instead of returning null, so callers get a working engine either way.
std::unique_ptr<AudioEngine> AudioEngine::create(const Options& options) {
    auto impl = std::make_unique<Impl>();
    impl->opt = options;
    impl->opt.max_voices = std::clamp(options.max_voices, 1, 255);
    // Slots must fit the 12 bits they get in a voice id, hence 4095. The lower bound keeps at
    // least one slot for each source.
    impl->opt.max_tracked = std::clamp(options.max_tracked, impl->opt.max_voices, 4095);
    impl->pool = options.pool ? options.pool : &WorkerPool::shared();
    if (!impl->open(impl->opt)) impl->backend = Backend::Null;
    impl->voices.resize(size_t(impl->opt.max_tracked));
    impl->ranks.resize(impl->voices.size());
    impl->chosen.reset(new bool[impl->voices.size()]());
    return std::unique_ptr<AudioEngine>(new AudioEngine(std::move(impl)));
}

AudioEngine::AudioEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Loading jobs write into Sound objects and stream jobs into StreamState objects, both owned by
// impl_, so all of them must end before anything is freed.
AudioEngine::~AudioEngine() {
    for (auto& s : impl_->sounds)
        impl_->pool->wait_task(s->job);
    for (auto& v : impl_->voices)
        if (v.stream) impl_->pool->wait_task(v.stream->job);
    impl_->close();
}

Backend AudioEngine::backend() const {
    return impl_->backend;
}
int AudioEngine::max_voices() const {
    return impl_->al() ? int(impl_->sources.size()) : impl_->opt.max_voices;
}
int AudioEngine::sample_rate() const {
    return impl_->backend == Backend::Loopback ? impl_->rate : 0;
}

// The key is path plus stream flag, so one file loaded both ways gives two sounds. A sound that
// failed is found again as well: asking once more does not retry it.
SoundId AudioEngine::load(const std::string& path, bool stream) {
    for (size_t i = 0; i < impl_->sounds.size(); i++)
        if (impl_->sounds[i]->path == path && impl_->sounds[i]->stream == stream)
            return SoundId(i + 1);
    auto s = std::make_unique<Sound>();
    s->path = path;
    s->stream = stream;
    Sound* raw = s.get();
    impl_->sounds.push_back(std::move(s));
    // The null backend mixes nothing: it needs a sound's length, not its samples.
    const bool probe_only = impl_->backend == Backend::Null;
    raw->job = impl_->pool->add_task(
        [raw, probe_only] {
            std::string error;
            auto bytes = os::read_file(raw->path, MAX_FILE_BYTES);
            bool ok = false;
            if (!bytes) {
                error = "missing or unreadable";
            } else if (raw->stream) {
                auto shared = std::make_shared<const std::string>(std::move(*bytes));
                if (auto probe = VorbisStream::open(shared, &error)) {
                    raw->rate = probe->rate();
                    raw->channels = probe->channels();
                    raw->bytes = std::move(shared);
                    ok = true;
                }
            } else if (probe_only) {
                if (auto info = probe_vorbis(*bytes, &error)) {
                    raw->rate = info->rate;
                    raw->channels = info->channels;
                    raw->seconds = info->seconds;
                    // An over-long clip counts as failed even though the probe could read it, so a
                    // headless run also rejects it.
                    ok = info->seconds <= MAX_CLIP_SECONDS;
                    if (!ok) error = fmt::format("longer than {:g} s", MAX_CLIP_SECONDS);
                }
            } else if (auto clip = decode_vorbis(*bytes, &error)) {
                raw->rate = clip->rate;
                raw->channels = clip->channels;
                raw->seconds = clip->seconds();
                raw->clip = std::move(*clip);
                ok = true;
            }
            raw->error = std::move(error);
            // Must stay the last write of the job: the release order publishes rate, channels,
            // clip, bytes and error to the main thread, which reads them after its acquire load.
            raw->state.store(int(ok ? LoadState::Ready : LoadState::Failed),
                             std::memory_order_release);
        },
        JobPriority::High, "audio decode");
    return SoundId(impl_->sounds.size());
}

// Turns true only after update() or finish_loads() has taken the result. Between the end of the
// job and that moment both this and has_failed() are false.
bool AudioEngine::is_ready(SoundId id) const {
    const Sound* s = impl_->sound(id);
    return s && s->taken && s->state.load(std::memory_order_acquire) == int(LoadState::Ready);
}
// An unknown id counts as failed, so a caller polling for either outcome does not wait forever on
// it.
bool AudioEngine::has_failed(SoundId id) const {
    const Sound* s = impl_->sound(id);
    return !s || (s->taken && s->state.load(std::memory_order_acquire) == int(LoadState::Failed));
}
double AudioEngine::duration(SoundId id) const {
    const Sound* s = impl_->sound(id);
    return s && is_ready(id) && !s->stream ? s->seconds : 0.0;
}

// Waiting alone would not be enough: take_loads() has to run too, so that is_ready() and
// duration() answer at once without an update().
void AudioEngine::finish_loads() {
    for (auto& s : impl_->sounds)
        impl_->pool->wait_task(s->job);
    impl_->take_loads();
}

// Handles each sound once, when its job has finished. The acquire load comes before any other
// field of the job is read; a sound still loading is left for the next call.
void AudioEngine::Impl::take_loads() {
    for (auto& s : sounds) {
        if (s->taken) continue;
        const int st = s->state.load(std::memory_order_acquire);
        if (st == int(LoadState::Loading)) continue;
        s->taken = true;
        if (st == int(LoadState::Failed)) {
            logf("[audio]", "skipped {}: {}", s->path, s->error);
            continue;
        }
        if (al() && !s->stream) {
            alGenBuffers(1, &s->buffer);
            // The size is in bytes, two per sample over all channels: one second of mono at 44100
            // Hz is 88200 bytes.
            alBufferData(s->buffer, al_format(s->channels), s->clip.samples.data(),
                         ALsizei(s->clip.samples.size() * 2), s->rate);
            if (alGetError() != AL_NO_ERROR) {
                logf("[audio]", "skipped {}: the device refused its data", s->path);
                alDeleteBuffers(1, &s->buffer);
                s->buffer = 0;
                // Voices may already be waiting on this sound. Marking it failed lets update()
                // finish them, and later play() calls return 0.
                s->state.store(int(LoadState::Failed));
                continue;
            }
            // The device holds its own copy; keep only the length.
            s->clip.samples.clear();
            s->clip.samples.shrink_to_fit();
        }
    }
}

// Takes the first empty slot, even while the sound is still loading. No source is bound here; that
// happens in update() if the voice wins its ranking.
VoiceId AudioEngine::play(SoundId sound, const PlayParams& params) {
    if (!impl_->sound(sound) || has_failed(sound)) return 0;
    for (size_t slot = 0; slot < impl_->voices.size(); slot++) {
        Voice& v = impl_->voices[slot];
        if (v.id != 0) continue;
        v = Voice{};
        // The serial is incremented before use, so an id is never 0, which means none. The first
        // voice, in slot 0, gets 4096.
        v.id = (++impl_->serial << 12) | slot;
        v.sound = sound;
        v.p = params;
        v.p.gain = std::max(0.0f, params.gain);
        v.p.pitch = std::clamp(params.pitch, 0.25f, 4.0f);
        v.last_pos = params.position;
        v.order = ++impl_->order;
        return v.id;
    }
    return 0;
}

// Empties a slot and makes its id stale. The source goes first because OpenAL will not delete
// buffers still attached to one; the job must be over before the assignment destroys the stream it
// writes to.
void AudioEngine::Impl::free_voice(Voice& v) {
    release_source(v);
    if (v.stream) {
        // A running job still writes into the stream: wait for it (it is one chunk's work).
        pool->wait_task(v.stream->job);
        if (al()) alDeleteBuffers(STREAM_CHUNKS, v.stream->buffers.data());
    }
    v = Voice{};
}

void AudioEngine::stop(VoiceId id) {
    if (Voice* v = impl_->voice(id)) impl_->free_voice(*v);
}
void AudioEngine::stop_all() {
    for (auto& v : impl_->voices)
        if (v.id) impl_->free_voice(v);
}
bool AudioEngine::is_playing(VoiceId id) const {
    const Voice* v = impl_->voice(id);
    return v && !v->finished;
}
bool AudioEngine::is_audible(VoiceId id) const {
    const Voice* v = impl_->voice(id);
    return v && v->source >= 0;
}
// Only stored: the next update() derives the velocity from the distance moved and sends both to
// the source.
void AudioEngine::set_position(VoiceId id, const glm::vec3& p) {
    if (Voice* v = impl_->voice(id)) v->p.position = p;
}
void AudioEngine::set_gain(VoiceId id, float gain) {
    if (Voice* v = impl_->voice(id)) v->p.gain = std::max(0.0f, gain);
}
void AudioEngine::set_pitch(VoiceId id, float pitch) {
    if (Voice* v = impl_->voice(id)) v->p.pitch = std::clamp(pitch, 0.25f, 4.0f);
}

void AudioEngine::set_listener(const Transform3D& t) {
    impl_->listener = t;
}
// Bus gains multiply each voice's own gain in apply_source(), while the master gain is set on the
// listener.
void AudioEngine::set_bus_gain(Bus bus, float gain) {
    impl_->bus[size_t(bus)] = std::clamp(gain, 0.0f, 1.0f);
}
void AudioEngine::set_master_gain(float gain) {
    impl_->master = std::clamp(gain, 0.0f, 1.0f);
}
float AudioEngine::bus_gain(Bus bus) const {
    return impl_->bus[size_t(bus)];
}
float AudioEngine::master_gain() const {
    return impl_->master;
}
bool AudioEngine::paused() const {
    return impl_->paused;
}
void AudioEngine::set_doppler(float factor) {
    if (impl_->al()) alDopplerFactor(std::max(0.0f, factor));
}

void AudioEngine::set_paused(bool paused) {
    // Calling alSourcePlay on a source that is already playing restarts it from the beginning, so
    // a repeated call must do nothing.
    if (paused == impl_->paused) return;
    impl_->paused = paused;
    if (!impl_->al()) return;
    for (size_t i = 0; i < impl_->sources.size(); i++) {
        if (impl_->source_owner[i] < 0) continue;
        if (paused)
            alSourcePause(impl_->sources[i]);
        else
            alSourcePlay(impl_->sources[i]);
    }
    // On a phone the sound card itself is let go while the app is in the background.
    if (paused && impl_->device_pause) impl_->device_pause(impl_->device);
    if (!paused && impl_->device_resume) impl_->device_resume(impl_->device);
}

// Makes the voice virtual and its source free again; does nothing for a voice without one. On the
// Null backend source is just a marker, so there is nothing to stop.
void AudioEngine::Impl::release_source(Voice& v) {
    if (v.source < 0) return;
    if (!al()) {
        v.source = -1;
        return;
    }
    const ALuint s = sources[size_t(v.source)];
    // The stop has to come first: OpenAL rejects a change of buffer on a source that is playing or
    // paused.
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);  // also unqueues a stream's buffers
    if (v.stream) {
        // These buffers have left the queue, so they may be refilled. Their unplayed audio is
        // dropped, and a stream bound again goes on from where its decoder stands.
        for (auto& st : v.stream->state)
            if (st == ChunkState::Queued) st = ChunkState::Free;
    }
    source_owner[size_t(v.source)] = -1;
    v.source = -1;
}

// Sends a voice's current settings to its source, so it needs a context and a bound source. A gain
// of 0.8 on a bus at 0.5 gives 0.4.
void AudioEngine::Impl::apply_source(const Voice& v) {
    const ALuint s = sources[size_t(v.source)];
    alSourcef(s, AL_GAIN, v.p.gain * bus[size_t(v.p.bus)]);
    alSourcef(s, AL_PITCH, v.p.pitch);
    if (v.p.positional) {
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(s, AL_POSITION, v.p.position.x, v.p.position.y, v.p.position.z);
        alSource3f(s, AL_VELOCITY, v.velocity.x, v.velocity.y, v.velocity.z);
        alSourcef(s, AL_REFERENCE_DISTANCE, v.p.ref_distance);
        alSourcef(s, AL_MAX_DISTANCE, v.p.max_distance);
        alSourcef(s, AL_ROLLOFF_FACTOR, v.p.rolloff);
    } else {
        // Position zero relative to the listener with no rolloff: no distance loss and no Doppler.
        // All values are written because the source may last have served a positional voice.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
        alSource3f(s, AL_VELOCITY, 0, 0, 0);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    }
}

// Runs once per streamed voice, from update(), when its sound is ready. If the decoder does not
// open, the voice ends without a stream.
void AudioEngine::Impl::stream_start(Voice& v, const Sound& s) {
    auto st = std::make_unique<StreamState>();
    std::string error;
    st->dec = VorbisStream::open(s.bytes, &error);
    if (!st->dec) {
        v.finished = true;
        return;
    }
    for (auto& c : st->chunk)
        c.resize(STREAM_CHUNK_FRAMES * size_t(s.channels));
    if (al()) alGenBuffers(STREAM_CHUNKS, st->buffers.data());
    v.stream = std::move(st);
}

// Expects a free source, a voice without one and a ready sound; for a streamed sound v.stream must
// exist, which update() ensures by calling stream_start() earlier.
void AudioEngine::Impl::bind_source(Voice& v, int src) {
    const Sound& s = *sound(v.sound);
    source_owner[size_t(src)] = int(v.id & 0xfff);
    v.source = src;
    const ALuint a = sources[size_t(src)];
    if (s.stream) {
        alSourcei(a, AL_BUFFER, 0);
        // Looping is done by the decoder. With AL_LOOPING set the source would repeat its queue
        // and its buffers would never count as processed.
        alSourcei(a, AL_LOOPING, AL_FALSE);
        apply_source(v);
        stream_service(v);  // queues what is decoded, starts the next chunks
        return;
    }
    alSourcei(a, AL_BUFFER, ALint(s.buffer));
    alSourcei(a, AL_LOOPING, v.p.loop ? AL_TRUE : AL_FALSE);
    apply_source(v);
    const double len = s.seconds;
    double at = v.time;
    // A voice that was virtual joins at the place its clock has reached: a 3 s loop at time 7.5
    // starts at 1.5. The length test avoids fmod by zero.
    if (v.p.loop && len > 0) at = std::fmod(at, len);
    // Set after the buffer, since the offset refers to the buffer attached, and before playing, so
    // the start of the clip is not heard first.
    alSourcef(a, AL_SEC_OFFSET, float(std::min(at, len)));
    if (!paused) alSourcePlay(a);
}

// One turn of the chunk cycle for a bound stream: take back played buffers, queue what the last
// job decoded, restart if needed, then start a job for the free chunks. On the first call there is
// nothing to queue and all four chunks go to the job (mask 15).
void AudioEngine::Impl::stream_service(Voice& v) {
    StreamState& st = *v.stream;
    const ALuint a = sources[size_t(v.source)];
    ALint processed = 0;
    alGetSourcei(a, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(a, 1, &b);
        for (int i = 0; i < STREAM_CHUNKS; i++)
            if (st.buffers[size_t(i)] == b) st.state[size_t(i)] = ChunkState::Free;
    }
    // The job still owns the decoded data. Played buffers were already taken back above, so they
    // join the next job's mask.
    if (st.busy.load(std::memory_order_acquire)) return;
    // The job is done: queue what it decoded, in chunk order of decoding.
    for (int i = 0; i < STREAM_CHUNKS; i++) {
        if (!(st.job_mask & (1u << i))) continue;
        const size_t c = size_t(i);
        if (st.frames[c] > 0) {
            alBufferData(st.buffers[c], al_format(st.dec->channels()), st.chunk[c].data(),
                         ALsizei(st.frames[c] * size_t(st.dec->channels()) * 2), st.dec->rate());
            alSourceQueueBuffers(a, 1, &st.buffers[c]);
            st.state[c] = ChunkState::Queued;
        } else {
            st.state[c] = ChunkState::Free;
        }
    }
    st.job_mask = 0;
    ALint queued = 0, state = 0;
    alGetSourcei(a, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(a, AL_SOURCE_STATE, &state);
    // A source that ran dry has stopped by itself and needs a new start. Played buffers were
    // unqueued first, since a restarted source begins at the head of its queue.
    if (queued > 0 && state != AL_PLAYING && !paused) alSourcePlay(a);
    if (st.ended) {
        // The decoder's end is not the voice's end: buffers already queued must play out first.
        if (queued == 0) v.finished = true;
        return;
    }
    uint32_t mask = 0;
    for (int i = 0; i < STREAM_CHUNKS; i++)
        if (st.state[size_t(i)] == ChunkState::Free) mask |= 1u << i;
    if (!mask) return;
    st.job_mask = mask;
    // Set before the job is added. If it came after, a fast job could clear the flag first and the
    // stream would look busy for good.
    st.busy.store(true, std::memory_order_release);
    // The job gets the heap-held stream and a copy of loop, not the Voice, whose slot stays with
    // the main thread. free_voice() waits for the job before the stream goes away.
    StreamState* sp = &st;
    const bool loop = v.p.loop;
    st.job = pool->add_task(
        [sp, mask, loop] {
            for (int i = 0; i < STREAM_CHUNKS; i++) {
                if (!(mask & (1u << i))) continue;
                const size_t c = size_t(i);
                sp->frames[c] =
                    sp->ended ? 0 : sp->dec->read(sp->chunk[c].data(), STREAM_CHUNK_FRAMES, loop);
                // A short read marks the end, and later chunks of this job get 0 frames. With
                // 20000 frames left, four chunks receive 8192, 8192, 3616 and 0.
                if (sp->frames[c] < STREAM_CHUNK_FRAMES) sp->ended = true;
            }
            sp->busy.store(false, std::memory_order_release);
        },
        JobPriority::High, "audio stream");
}

// Order matters: loads are taken first so voices can start this frame, then clocks and ranks are
// brought up to date, then losers give up their sources before winners look for one.
void AudioEngine::update(double dt) {
    Impl& m = *impl_;
    m.take_loads();
    const float fdt = float(std::max(dt, 1e-6));
    const glm::vec3 lp = m.listener.origin;
    // The first update has no earlier position to compare with, so the velocity is zero rather
    // than a jump from the origin.
    const glm::vec3 lvel = m.listener_moved && dt > 0 ? (lp - m.listener_last) / fdt : glm::vec3(0);
    m.listener_last = lp;
    m.listener_moved = true;
    if (m.al()) {
        alListenerf(AL_GAIN, m.master);
        alListener3f(AL_POSITION, lp.x, lp.y, lp.z);
        alListener3f(AL_VELOCITY, lvel.x, lvel.y, lvel.z);
        const glm::vec3 f = -glm::normalize(m.listener.basis[2]);
        const glm::vec3 u = glm::normalize(m.listener.basis[1]);
        const ALfloat ori[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
        alListenerfv(AL_ORIENTATION, ori);
    }

    // Advance time, finish one-shots, and rank.
    const size_t n = m.voices.size();
    for (size_t i = 0; i < n; i++) {
        Voice& v = m.voices[i];
        // Each slot gets a fresh rank, even an empty one, as the array is reused between updates.
        // Voices that leave the loop early keep this starting value.
        m.ranks[i] = VoiceRank{v.p.priority, 0.0f, v.order};
        if (!v.id || v.finished) continue;
        const Sound* s = m.sound(v.sound);
        const int st = s->state.load(std::memory_order_acquire);
        // The clock does not run yet, so a late sound plays from its beginning.
        if (!s->taken) continue;  // still loading: starts when ready
        if (st == int(LoadState::Failed)) {
            m.release_source(v);
            v.finished = true;
            continue;
        }
        // Two metres in 0.05 s give 40 m/s. The first update after play() gives zero, as moved is
        // still false.
        v.velocity = v.moved && dt > 0 ? (v.p.position - v.last_pos) / fdt : glm::vec3(0);
        v.last_pos = v.p.position;
        v.moved = true;
        if (s->stream && !v.stream) m.stream_start(v, *s);
        if (v.finished) continue;
        // Counted in seconds of the sound, not real time: at pitch 2 a step of 0.016 s adds 0.032.
        if (!m.paused) v.time += dt * v.p.pitch;
        if (!s->stream && !v.p.loop) {
            bool over = v.time >= s->seconds;
            if (v.source >= 0 && m.al()) {
                ALint state = 0;
                alGetSourcei(m.sources[size_t(v.source)], AL_SOURCE_STATE, &state);
                // A bound source knows the true end, while the clock here is only an estimate
                // built from dt. The clock decides for virtual voices and the Null backend.
                // Streams end in stream_service() instead.
                over = state == AL_STOPPED;
            }
            if (over) {
                m.release_source(v);
                v.finished = true;
                continue;
            }
        }
        const float d = v.p.positional ? glm::length(v.p.position - lp) : 0.0f;
        const float fall = v.p.positional
                               ? distance_gain(d, v.p.ref_distance, v.p.max_distance, v.p.rolloff)
                               : 1.0f;
        // An estimate of what the listener hears, for ranking only: gain 0.8, bus 0.5 and a
        // distance gain of 0.25 give 0.1. OpenAL applies its own distance model to the actual
        // sound.
        m.ranks[i].loudness = v.p.gain * m.bus[size_t(v.p.bus)] * fall;
    }
    const int limit = max_voices();
    choose_voices(m.ranks, limit, std::span<bool>(m.chosen.get(), n));

    // Free the sources of voices that lost, then hand free sources to the winners.
    int audible = 0;
    // A pass of its own, since a winner in a low slot may need the source that a loser in a higher
    // slot still holds.
    for (size_t i = 0; i < n; i++) {
        Voice& v = m.voices[i];
        if (!v.id) continue;
        if (v.finished) {
            // Finished voices are forgotten after one update, so is_playing() sees the end.
            m.free_voice(v);
            continue;
        }
        if (!m.chosen[i]) m.release_source(v);
    }
    // Need not go back: the pass below releases no source, so one found taken stays taken.
    size_t next_free = 0;
    for (size_t i = 0; i < n; i++) {
        Voice& v = m.voices[i];
        if (!v.id || !m.chosen[i]) continue;
        ++audible;
        if (!m.al()) {
            // Any value from 0 up means audible. It need not be unique (with a limit of 32, slots
            // 1 and 33 both get 1), because without a context it is not used as an index.
            v.source = int(i % size_t(std::max(1, limit)));  // a null "source": audible
            continue;
        }
        if (v.source < 0) {
            while (next_free < m.source_owner.size() && m.source_owner[next_free] >= 0)
                ++next_free;
            if (next_free >= m.source_owner.size()) continue;
            m.bind_source(v, int(next_free));
        } else {
            m.apply_source(v);
            if (v.stream) m.stream_service(v);
        }
    }
    if (!m.al())
        for (size_t i = 0; i < n; i++)
            if (m.voices[i].id && !m.chosen[i]) m.voices[i].source = -1;
    m.audible = audible;
}

// Mixes but does not advance voice clocks or end one-shots; update() does. At 44100 Hz, 735 frames
// match a dt of 1/60 s, and out must hold 1470 samples for them.
bool AudioEngine::render(int16_t* out, int frames) {
    if (impl_->backend != Backend::Loopback || frames <= 0) return false;
    // Offline mixing runs faster than real time: a stream must not run dry because its next
    // chunks are still being decoded, so wait for them (a chunk is a millisecond's work).
    for (auto& v : impl_->voices) {
        if (!v.id || !v.stream || v.source < 0) continue;
        if (v.stream->busy.load(std::memory_order_acquire)) impl_->pool->wait_task(v.stream->job);
        impl_->stream_service(v);
    }
    impl_->render_samples(impl_->device, out, frames);
    return true;
}

// voices counts virtual and still loading ones too. A sound already decoded stays in loads_pending
// until take_loads() has seen it, and audible is the figure from the last update().
Stats AudioEngine::stats() const {
    Stats s;
    for (auto& v : impl_->voices)
        if (v.id) {
            ++s.voices;
            if (v.stream) ++s.streams;
        }
    s.audible = impl_->audible;
    for (auto& snd : impl_->sounds) {
        const int st = snd->state.load(std::memory_order_acquire);
        if (!snd->taken)
            ++s.loads_pending;
        else if (st == int(LoadState::Ready))
            ++s.sounds_ready;
        else
            ++s.sounds_failed;
    }
    return s;
}

}  // namespace vel::audio
