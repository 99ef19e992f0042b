/*
 * Decodes JPEG pictures with libjpeg, fed from a stream through a custom source manager. libjpeg's
 * error hooks leave it by longjmp to the landing point set in guarded_, and raise_ then turns the
 * stored text or stream failure into a C++ exception. do_open builds the decompressor and reads
 * the header, and do_read decodes every line and passes the wanted part on through decode_into_.
 * header_read tells do_read whether the header is fresh or the stream must be rewound and read
 * again.
 */
#include "graphics/image/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "foundation/core/exception.h"

namespace orvel::g {

// Stops the build if jerror.h numbers these two messages differently; fill_input_buffer_ raises
// both.
static_assert(JERR_INPUT_EMPTY == 42 && JWRN_JPEG_EOF == 120);

// libjpeg's records and the landing point of its hooks. `error` holds the text of the libjpeg
// error or warning that ended a call; `failure` a stream exception caught while filling.
struct JpgDecoder::Jpeg_ {
    // pub has to stay the first member: libjpeg holds a pointer to it, and owner_ casts that
    // pointer back to the whole record.
    struct Errors {
        jpeg_error_mgr pub;
        Jpeg_*         owner;
    };
    // Here too pub comes first, for the casts in the source hooks. The record and its buffer live
    // in libjpeg's permanent pool and go away with the decompressor.
    struct Source {
        jpeg_source_mgr pub;
        io::IStream*    stream;
        JOCTET*         buffer;
        boolean         start_of_file;
        Jpeg_*          owner;
    };

    jpeg_decompress_struct cinfo{};
    Errors                 errors{};
    bool                   created = false;
    bool                   destroyed_by_hook = false;
    std::jmp_buf           landing;
    char                   error[JMSG_LENGTH_MAX] = {};
    std::exception_ptr     failure;

    static constexpr std::size_t buffer_size = 4096;

    // Can be called repeatedly, since created is cleared and a second call does nothing.
    void destroy()
    {
        if (created) jpeg_destroy_decompress(&cinfo);
        created = false;
    }
};

namespace {

using Jpeg = JpgDecoder::Jpeg_;

Jpeg& owner_(j_common_ptr cinfo) { return *reinterpret_cast<Jpeg::Errors*>(cinfo->err)->owner; }

// Formats the current message, reports it under the hook's name and leaves libjpeg.
[[noreturn]] void leave_(j_common_ptr cinfo, const char* hook)
{
    Jpeg& j = owner_(cinfo);
    (*cinfo->err->format_message)(cinfo, j.error);
    // The temporary Exception is destroyed at the end of this condition, before the jump, which
    // would not run its destructor.
    if (report_exception(SourceLocation{"Lib/orvel/src/img/JpgDecoder", 0, hook}, Exception(j.error)))
        break_into_debugger_();
    std::longjmp(j.landing, 1);
}

extern "C" {

void JpgErrCatch(j_common_ptr cinfo)
{
    // Only notes that the error was fatal; raise_ destroys the decompressor after the jump has
    // left libjpeg.
    owner_(cinfo).destroyed_by_hook = true;
    leave_(cinfo, "orvel::g::JpgDecoder::JpgErrCatch");
}

void JpgOutputMessage(j_common_ptr cinfo)
{
    leave_(cinfo, "orvel::g::JpgDecoder::JpgOutputMessage");
}

void JpgEmitMessage(j_common_ptr cinfo, int level)
{
    // Warnings have level -1 and end the call like errors. With the trace level at 0, as
    // jpeg_std_error sets it, messages of level 1 and up are dropped.
    if (level >= 0 && level > cinfo->err->trace_level) return;
    leave_(cinfo, "orvel::g::JpgDecoder::JpgEmitMessage");
}

void init_source_(j_decompress_ptr cinfo)
{
    reinterpret_cast<Jpeg::Source*>(cinfo->src)->start_of_file = TRUE;
}

boolean fill_input_buffer_(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<Jpeg::Source*>(cinfo->src);
    std::size_t got = 0;
    bool failed = false;
    try {
        // A stream no longer good refuses the transfer: it fails, raising under its mask.
        got = src->stream->read_some(src->buffer, Jpeg::buffer_size);
    } catch (...) {
        // The exception must not pass through libjpeg's C frames, so it is stored here, and the
        // jump is made only after the handler has ended.
        src->owner->failure = std::current_exception();
        failed = true;
    }
    if (failed) std::longjmp(src->owner->landing, 1);
    if (got == 0) {
        // Neither branch comes back: an empty stream ends in error_exit, and a stream that stops
        // early raises a warning, which JpgEmitMessage also turns into a jump. A truncated picture
        // therefore fails.
        if (src->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    src->start_of_file = FALSE;
    return TRUE;
}

void skip_input_data_(j_decompress_ptr cinfo, long n)
{
    if (n <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // Skips past the buffer by refilling it: with 1000 bytes left and n = 5000, 4000 remain to be
    // skipped after the first refill.
    while (n > long(src->bytes_in_buffer)) {
        n -= long(src->bytes_in_buffer);
        fill_input_buffer_(cinfo);
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= std::size_t(n);
}

void term_source_(j_decompress_ptr) {}

}  // extern "C"

// Runs one libjpeg call with the hooks' landing point set; false when a hook left it. The frame
// holds nothing with a destructor, so the jump skips none.
template <class F>
bool guarded_(Jpeg& j, F&& call)
{
    // setjmp gives 0 on the first pass and 1 when a hook jumps back. The landing point is valid
    // only while this frame is live.
    if (setjmp(j.landing)) return false;
    call();
    return true;
}

// Raises what ended a guarded call: a stream failure as it was, else libjpeg's text (already
// reported). After a fatal error the decompressor is gone.
[[noreturn]] void raise_(Jpeg& j)
{
    // After a warning or a stream failure the decompressor is kept; after a fatal error do_read
    // refuses until the next open.
    if (j.destroyed_by_hook) {
        j.destroyed_by_hook = false;
        j.destroy();
    }
    if (j.failure) {
        // The stored failure is cleared before it is thrown, so a later error is not mistaken for
        // it.
        std::exception_ptr failure = j.failure;
        j.failure = nullptr;
        std::rethrow_exception(failure);
    }
    throw Exception(j.error);
}

void output_settings_(jpeg_decompress_struct& cinfo)
{
    // Three bytes a pixel, blue first, which is the layout handed on as pel_rgb888.
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.dither_mode = JDITHER_NONE;
}

constexpr long memory_ceiling = 256L << 20;

}  // namespace

// ---- JpgDecoder ---------------------------------------------------------------------------------
JpgDecoder::JpgDecoder() : fmt(pel_rgb888) {}

JpgDecoder::~JpgDecoder()
{
    if (jpeg_) jpeg_->destroy();
}

void JpgDecoder::do_open(io::IStream& s)
{
    stream = &s;
    if (!jpeg_) jpeg_ = std::make_unique<Jpeg_>();
    Jpeg_& j = *jpeg_;
    // Frees the decompressor of an earlier open that was not closed.
    j.destroy();
    j.cinfo = jpeg_decompress_struct{};
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // through it.
    j.cinfo.err = jpeg_std_error(&j.errors.pub);
    j.errors.owner = &j;
    j.errors.pub.error_exit = JpgErrCatch;
    j.errors.pub.emit_message = JpgEmitMessage;
    j.errors.pub.output_message = JpgOutputMessage;
    if (!guarded_(j, [&] { jpeg_create_decompress(&j.cinfo); })) raise_(j);
    j.created = true;
    j.cinfo.mem->max_memory_to_use = memory_ceiling;
    auto* src = static_cast<Jpeg_::Source*>(
        (*j.cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&j.cinfo), JPOOL_PERMANENT, sizeof(Jpeg_::Source)));
    src->buffer = static_cast<JOCTET*>(
        (*j.cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&j.cinfo), JPOOL_PERMANENT, Jpeg_::buffer_size));
    src->pub.init_source = init_source_;
    src->pub.fill_input_buffer = fill_input_buffer_;
    src->pub.skip_input_data = skip_input_data_;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = term_source_;
    src->pub.next_input_byte = nullptr;
    // An empty buffer makes libjpeg call fill_input_buffer_ for its first byte.
    src->pub.bytes_in_buffer = 0;
    src->stream = &s;
    src->owner = &j;
    j.cinfo.src = &src->pub;
    read_header_();
}

// Reads the header and fixes the output size; refuses pictures over the limits.
void JpgDecoder::read_header_()
{
    Jpeg_& j = *jpeg_;
    if (!guarded_(j, [&] { jpeg_read_header(&j.cinfo, TRUE); })) raise_(j);
    // Must follow jpeg_read_header, which resets these settings to defaults, and precede the size
    // calculation, which derives output_components from the colour space.
    output_settings_(j.cinfo);
    if (!guarded_(j, [&] { jpeg_calc_output_dimensions(&j.cinfo); })) raise_(j);
    // Tested before the narrowing below; with a side of at most 32767 and 3 components, row_bytes
    // is at most 98301.
    if (!picture_size_ok_(j.cinfo.output_width, j.cinfo.output_height, pel_rgb888))
        report_and_throw(SourceLocation{"Lib/orvel/src/img/JpgDecoder", __LINE__, "orvel::g::JpgDecoder::do_open"},
                         Exception("JPEG picture too large"));
    width = std::int32_t(j.cinfo.output_width);
    height = std::int32_t(j.cinfo.output_height);
    components = j.cinfo.output_components;
    row_bytes = width * components;
    header_read = true;
}

void JpgDecoder::do_close()
{
    if (jpeg_) jpeg_->destroy();
}

void JpgDecoder::info(Info& out)
{
    out.width = width;
    out.height = height;
    out.fmt = fmt;
}

void JpgDecoder::do_read(const Rect& src, Image& image, const Rect& dst, std::int32_t kind)
{
    if (!jpeg_ || !jpeg_->created || src.left < 0 || src.top < 0 || src.right > width || src.bottom > height ||
        src.width() <= 0 || src.height() <= 0)
        report_and_throw(SourceLocation{"Lib/orvel/src/img/JpgDecoder", __LINE__, "orvel::g::JpgDecoder::do_read"},
                         Exception("Invalid image size"));
    Jpeg_& j = *jpeg_;
    // Holds a full row even for a narrow source rectangle, because libjpeg writes complete lines.
    std::vector<JSAMPLE> scanline(static_cast<std::size_t>(row_bytes));
    // An earlier read has used up the header, so the stream goes back to position 0, where the
    // picture must begin. Buffered bytes are dropped, and the abort returns the decompressor to
    // its idle state while keeping the permanent pool with the source record.
    if (!header_read) {
        stream->clear();
        stream->seek(0, io::seek_begin);
        j.cinfo.src->next_input_byte = nullptr;
        j.cinfo.src->bytes_in_buffer = 0;
        if (!guarded_(j, [&] { jpeg_abort_decompress(&j.cinfo); })) raise_(j);
        read_header_();
    }
    // Cleared before decoding starts, so the next read begins again from the header even if this
    // one fails.
    header_read = false;
    output_settings_(j.cinfo);
    if (!guarded_(j, [&] { jpeg_start_decompress(&j.cinfo); })) raise_(j);
    // For a source rectangle with left 10 and width 20, 60 bytes are taken from byte 30 of each
    // line.
    const std::size_t offset = std::size_t(src.left) * std::size_t(components);
    const std::size_t bytes = std::size_t(src.width()) * std::size_t(components);
    decode_into_(src, image, dst, kind, fmt, [&](std::uint8_t* bits, std::int32_t pitch) {
        JSAMPROW row = scanline.data();
        // Lines above and below the source rectangle are decoded too and thrown away: libjpeg
        // decodes in order, and jpeg_finish_decompress reports an error if lines are left unread.
        while (j.cinfo.output_scanline < j.cinfo.output_height) {
            const std::int32_t r = std::int32_t(j.cinfo.output_scanline);
            if (!guarded_(j, [&] { jpeg_read_scanlines(&j.cinfo, &row, 1); })) raise_(j);
            if (r >= src.top && r < src.bottom)
                std::memcpy(bits + std::ptrdiff_t(r - src.top) * pitch, scanline.data() + offset, bytes);
        }
    });
    // A failure here still raises, though the pixels have already been written to the image.
    if (!guarded_(j, [&] { jpeg_finish_decompress(&j.cinfo); })) raise_(j);
}

}  // namespace orvel::g
