// Ogg Vorbis files made on the fly with vorbisenc, and their samples as ov_read gives them.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

namespace orvel::sound::testing {

// Writes `frames` stereo (or mono) frames of two tones at the rate; true on success.
inline bool write_ogg(const std::string& path, long frames, int channels = 2, long rate = 22050,
                      float level = 0.3f)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f)) return false;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    // The stream's serial number is 1; one stream per file needs no other.
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_packet header, comments, codebooks;
    // A Vorbis stream starts with these three packets, in this order, before any audio.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    ogg_page page;
    // A page's header and body lie in separate buffers and must be written back to back. Flushing,
    // unlike pageout, forces out a part-filled page, so the headers are complete in the file and
    // audio starts on a fresh page.
    auto write_page = [&] {
        std::fwrite(page.header, 1, size_t(page.header_len), f);
        std::fwrite(page.body, 1, size_t(page.body_len), f);
    };
    while (ogg_stream_flush(&os, &page)) write_page();
    long done = 0;
    bool eos = false;
    while (!eos) {
        // Feeds at most 4096 frames a turn: 10000 frames go in as 4096, 4096 and 1808, and the
        // next turn finds nothing left. The tones' phase comes from done + i, so it runs on across
        // the blocks.
        long n = std::min(4096L, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = level * std::sin(float(done + i) * (c ? 0.09f : 0.05f));
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        } else {
            // Zero frames tell the encoder that the input has ended. It then marks its last
            // packet, and the page carrying that mark ends the outer loop.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                // Gives a page only once enough packets have gathered or the stream's last one is
                // in, so many packets write nothing here.
                while (ogg_stream_pageout(&os, &page)) {
                    write_page();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    std::fclose(f);
    // The info goes last, since the encoder state was set up on it and refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

// The file's PCM as ov_read delivers it (16-bit little-endian).
inline std::vector<uint8_t> ogg_samples(const std::string& path)
{
    std::vector<uint8_t> out;
    OggVorbis_File vf;
    // ov_fopen returns 0 on success; a file that can't be opened as Ogg Vorbis gives an empty
    // vector.
    if (ov_fopen(path.c_str(), &vf)) return out;
    char buffer[4096];
    int section = 0;
    // The arguments ask for little-endian, 2-byte, signed samples. A call may give less than the
    // buffer holds, 0 means the end, and a negative result such as a gap in the data is passed
    // over.
    for (long r; (r = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) != 0;)
        if (r > 0) out.insert(out.end(), buffer, buffer + r);
    ov_clear(&vf);
    return out;
}

}  // namespace orvel::sound::testing
