/*
 * Turns interleaved float samples into a complete Ogg Vorbis stream held in a string. Samples go
 * to the analyser in blocks, come back as packets, are gathered into pages by the Ogg stream and
 * appended to the output. An end marker after the last sample drains the encoder, and a failed
 * encoder setup yields an empty string.
 */
#include <vorbis/vorbisenc.h>

#include <algorithm>

#include "tools/soundgen/soundgen.h"

namespace vel::soundgen {

std::string encode_vorbis(const Buffer& samples, int channels, int rate, uint64_t serial,
                          float quality) {
    std::string out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return {};
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "velmora-soundgen");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, int(serial & 0x7fffffff));
    ogg_page og;
    ogg_packet op, oc, ocode;
    vorbis_analysis_headerout(&vd, &vc, &op, &oc, &ocode);
    ogg_stream_packetin(&os, &op);
    ogg_stream_packetin(&os, &oc);
    ogg_stream_packetin(&os, &ocode);
    auto put_page = [&] {
        out.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
    };
    // Flushing forces the headers out now, so audio starts on a fresh page, as Vorbis in Ogg
    // requires.
    while (ogg_stream_flush(&os, &og) != 0)
        put_page();

    const size_t frames = samples.size() / size_t(channels);
    constexpr size_t BLOCK = 1024;
    size_t at = 0;
    bool eos = false;
    while (!eos) {
        // Counts frames, not floats: 2500 frames go in as 1024, 1024 and 452, then 0.
        const size_t n = std::min(BLOCK, frames - at);
        if (n == 0) {
            // Zero frames tells the encoder the input has ended, so it releases what it still
            // holds and marks the last packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buf[c][i] =
                        std::clamp(samples[(at + i) * size_t(channels) + size_t(c)], -1.0f, 1.0f);
            vorbis_analysis_wrote(&vd, int(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    put_page();
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        if (n == 0 && !eos) {
            // Everything is flushed once the last packet went out.
            while (ogg_stream_flush(&os, &og) != 0)
                put_page();
            eos = true;
        }
    }
    // Torn down in reverse order, since the block refers to the dsp state and that to vi.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace vel::soundgen
