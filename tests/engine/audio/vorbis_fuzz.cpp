// Random and mutated bytes through the whole-clip and streaming Ogg Vorbis decoders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/audio/pcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    (void)vel::audio::decode_vorbis(bytes, &error, 5.0);
    auto shared = std::make_shared<const std::string>(bytes);
    if (auto s = vel::audio::VorbisStream::open(shared, &error)) {
        // Twice the 4096 passed to read, which leaves room for two samples a frame.
        int16_t buf[4096 * 2];
        // Eight reads bound the time one input can take; an end or an error stops sooner.
        for (int i = 0; i < 8 && !s->at_end() && s->error().empty(); i++)
            s->read(buf, 4096, true);
    }
    return 0;
}
