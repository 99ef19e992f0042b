// Object streams: state, failures, header, positions and plain records.
#include "foundation/io/object_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "foundation/io/registry.h"
#include "foundation/io/stream_name.h"

namespace orvel::io {

namespace {

// Strings are read in pieces of this size, so a corrupt length costs no more memory than the
// bytes that actually arrive.
constexpr size_t string_chunk = 64 * 1024;

// Index 0 is for writing and 1 for reading; representation_failure_ appends the value's name and a
// full stop.
const char* const representation_texts[2] = {"Unsupported representation while writing ",
                                              "Unsupported representation while reading "};

}  // namespace

// ---- Stream::Error::write ----
size_t Stream::Error::write(char* buffer, size_t capacity) const
{
    // Indexed by code_. Entry 0 is null and is never formatted, since only codes above 0 and
    // inside the table pass the test below.
    static const char* const texts[] = {
        nullptr,
        "reading rw1 header failed",
        "g1rw streams packed with rxpack are not supported",
        "Encrypted g1rw streams are not supported",
        "Unknown g1rw stream packer type",
        "z_uncompress() failed while opening g1rw stream",
    };
    // The message is built in up to three parts: the code's text, the buffer's own error info,
    // then the base class's text. With no room even for the terminator nothing is written.
    if (!buffer || capacity == 0) return 0;
    buffer[0] = 0;
    size_t used = 0;
    if (code_ > 0 && code_ < int32_t(std::size(texts)))
        used = size_t(std::max(0, std::snprintf(buffer, capacity, " %s", texts[code_])));
    // snprintf returns the length the full text would have had, not what it stored. Code 1 needs
    // 26 characters, so with a capacity of 10 it returns 26 and used becomes 9, the place of the
    // terminator. Without this clamp, capacity - used would wrap to a huge size.
    used = std::min(used, capacity - 1);
    if (const ErrorInfo* info = buffer_error_info(stream_->named_buffer()))
        used += info->write(buffer + used, capacity - used);
    used = std::min(used, capacity - 1);
    return used + ErrorInfo::write(buffer + used, capacity - used);
}

// ---- Stream ----
Stream::~Stream()
{
    if (owns_registry_) delete registry_;
}

void Stream::init(std::streambuf* buffer, Registry* registry)
{
    buffer_ = named_buffer_ = buffer;
    set_registry(registry);
    // The state is assigned without a check, so a missing buffer does not raise here; it shows at
    // the next call that checks.
    state_ = buffer ? 0 : state_bad;
    mask_ = state_bad | state_fail;
    flags_ = flag_body_length;
}

std::streambuf* Stream::set_buffer(std::streambuf* buffer)
{
    // The state is left as it was: a stream that is bad for lack of a buffer stays bad until
    // clear() is called.
    std::streambuf* previous = buffer_;
    buffer_ = named_buffer_ = buffer;
    return previous;
}

void Stream::set_registry(Registry* registry)
{
    // Setting the current registry again must change nothing: going on would delete an owned
    // registry and then store the dangling pointer.
    if (registry == registry_) return;
    if (owns_registry_) delete registry_;
    registry_ = registry;
    owns_registry_ = false;
}

void Stream::create_default_registry_()
{
    set_registry(new Registry2);
    // Set after set_registry, which resets the flag to false; in the other order the new registry
    // would leak.
    owns_registry_ = true;
}

void Stream::clear_registry()
{
    if (registry_) registry_->clear();
}

void Stream::setstate(uint32_t bits)
{
    add_failure_(bits);
}

void Stream::clear(uint32_t state)
{
    // Replaces the whole state, but bad cannot be cleared while there is no buffer. The check that
    // follows can therefore raise, even from a plain clear().
    state_ = state | (buffer_ ? 0 : state_bad);
    check_failure_();
}

void Stream::exceptions(uint32_t mask)
{
    mask_ = mask;
    // Bits that are already set count too, so widening the mask can raise at once.
    check_failure_();
}

void Stream::restart_(uint32_t exceptions)
{
    state_ = buffer_ ? 0 : state_bad;
    mask_ = exceptions;
    check_failure_();
}

void Stream::add_failure_(uint32_t bits, const ErrorInfo* detail)
{
    // The bits are stored before the check, so they are still set when the exception arrives. If
    // the mask covers none of them the call returns normally, and callers have to test fail()
    // themselves.
    state_ |= bits | (buffer_ ? 0 : state_bad);
    check_failure_(detail);
}

void Stream::check_failure_(const ErrorInfo* detail)
{
    if (state_ & mask_) throw_failure_(detail);
}

// ---- Stream::throw_failure_ ----
// The message is the detail's text, annotated with the stream's name unless the detail carries
// an annotation of its own.
void Stream::throw_failure_(const ErrorInfo* detail)
{
    TextualErrorInfo fallback("i/o error");
    if (!detail) detail = &fallback;
    ErrorInfo   wrapper(detail);
    // Declared outside the block so that the text given to set_annotation lives until the function
    // is left.
    std::string name;
    if (!detail->annotation() || !*detail->annotation()) {
        name = buffer_name(named_buffer_ ? named_buffer_ : buffer_);
        if (!name.empty()) wrapper.set_annotation(name.c_str());
    }
    report_and_throw(SourceLocation{__FILE__, 61, "orvel::io::Stream::throw_failure_"},
                     Failure(wrapper));
}

int64_t Stream::tell_(std::ios_base::openmode side)
{
    if (!buffer_ || fail()) return -1;
    return buffer_->pubseekoff(0, std::ios_base::cur, side);
}

int64_t Stream::seek_to_(int64_t position, std::ios_base::openmode side)
{
    // -1 is what tell_ returns on failure, so a position that was never obtained is refused here
    // instead of being passed to the buffer.
    if (!buffer_ || fail() || position == -1) return -1;
    return buffer_->pubseekpos(position, side);
}

bool Stream::write_allowed_()
{
    // Once a bit other than skipped is set, writes are dropped quietly, without a new failure.
    // Reads differ: read_allowed_ adds fail, which can raise.
    if (state_ & ~uint32_t(state_skipped)) return false;
    if (!buffer_) {
        add_failure_(state_bad | state_fail);
        return false;
    }
    return true;
}

bool Stream::read_allowed_()
{
    // A short read_some leaves eof alone and does not fail; it is the next read that turns this
    // into a failure here.
    if (state_ & ~uint32_t(state_skipped)) {
        add_failure_(state_fail);
        return false;
    }
    if (!buffer_) {
        add_failure_(state_bad | state_fail);
        return false;
    }
    return true;
}

// ---- OStream ----
bool OStream::write_raw_(const void* bytes, size_t n)
{
    if (n == 0) return true;
    std::streamsize written =
        buffer() ? buffer()->sputn(static_cast<const char*>(bytes), std::streamsize(n)) : 0;
    if (written < std::streamsize(n)) {
        add_failure_(state_eof | state_fail);
        return false;
    }
    return true;
}

void OStream::write(const void* bytes, size_t n)
{
    if (write_allowed_()) write_raw_(bytes, n);
}

void OStream::write_string(const char* bytes, int32_t length)
{
    // The length goes out even when it is zero or negative, with no bytes after it. read_string
    // takes -1 as the empty text.
    write_int32(length);
    if (!fail() && length > 0) write(bytes, size_t(length));
}

// ---- OStream::write_header_ ----
void OStream::write_header_()
{
    int64_t start = tellp();
    // Body lengths are patched by seeking back, so a stream without positions cannot have them.
    // The flag must be dropped before the flags word is written, as the reader takes its flags
    // from that word.
    if (start == -1) set_flags(flags() & ~uint32_t(flag_body_length));
    write(header_text.data(), header_text.size());
    write_int32(int32_t(flags()));
    // 17 bytes of text and the 4-byte flags word give 21. Without positions both calls return -1
    // and the difference is 0.
    header_length_ = int32_t(tellp() - start);
}

int64_t OStream::tellp() { return tell_(std::ios_base::out); }
int64_t OStream::seekp(int64_t position) { return seek_to_(position, std::ios_base::out); }

void OStream::reset()
{
    clear_registry();
    header_length_ = 0;
}

// ---- IStream ----
IStream::~IStream()
{
    // The legacy registry belongs to this class and is only lent to the base, so it is detached
    // before it is deleted.
    if (registry() == legacy_registry_) set_registry(nullptr);
    delete legacy_registry_;
}

// An exception escaping the buffer marks the stream bad and failed and goes on unchecked.
// Without a buffer nothing arrives.
std::streamsize IStream::get_bytes_(void* bytes, size_t n)
{
    if (!buffer()) return 0;
    try {
        return buffer()->sgetn(static_cast<char*>(bytes), std::streamsize(n));
    } catch (...) {
        // Set unchecked because a check could throw a Failure in place of the buffer's own
        // exception, which is passed on.
        add_state_unchecked_(state_bad | state_fail);
        throw;
    }
}

bool IStream::read_raw_(void* bytes, size_t n)
{
    std::streamsize got = get_bytes_(bytes, n);
    if (got < std::streamsize(n)) {
        add_failure_(state_eof | state_fail);
        return false;
    }
    return true;
}

size_t IStream::read_some(void* bytes, size_t n)
{
    if (!read_allowed_()) return 0;
    std::streamsize got = get_bytes_(bytes, n);
    // Getting 4 of 10 bytes sets eof alone, which the default mask does not raise; getting none
    // also sets fail, which it does.
    if (got < std::streamsize(n)) add_failure_(got == 0 ? state_eof | state_fail : state_eof);
    return size_t(got);
}

bool IStream::read_checked_(void* bytes, size_t n)
{
    return read_allowed_() && read_raw_(bytes, n);
}

void IStream::read_bool(bool& value)
{
    uint8_t byte = 0;
    // On failure the caller's value is left unchanged.
    if (read_checked_(&byte, 1)) value = byte != 0;
}

// ---- IStream::read_string ----
// A length of -1 is the empty text. The text is read in pieces, so a length larger than the
// bytes that remain ends in a short read instead of a huge allocation.
void IStream::read_string(std::string& text)
{
    text.clear();
    int32_t length = 0;
    read_int32(length);
    if (fail() || length == -1 || length == 0) return;
    if (length < 0) {
        char message[64];
        std::snprintf(message, sizeof message, "Invalid string length (%d).", int(length));
        TextualErrorInfo detail(message);
        add_failure_(state_fail, &detail);
        return;
    }
    size_t total = size_t(length);
    if (total <= string_chunk) {
        text.resize(total);
        read_checked_(text.data(), total);
        return;
    }
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. The text grows only after the
    // piece before it has arrived.
    while (text.size() < total) {
        size_t done = text.size();
        size_t piece = std::min(string_chunk, total - done);
        text.resize(done + piece);
        if (!read_checked_(text.data() + done, piece)) {
            text.clear();  // a long text that did not arrive is not kept
            return;
        }
    }
}

// ---- IStream::read_header_ ----
// A stream without the header is a legacy stream: it is read from its start again with the
// legacy registry and without body lengths.
void IStream::read_header_()
{
    int64_t start = tellg();
    if (start == -1) set_flags(flags() & ~uint32_t(flag_body_length));

    // Whatever registry was set is detached first, so that registry_ never points at the deleted
    // legacy one. A stream with a valid header leaves here without a registry, and the object
    // readers create the default one on demand.
    set_registry(nullptr);
    delete legacy_registry_;
    legacy_registry_ = nullptr;

    // Probe the first word under a mask of bad alone, leaving no eof or fail behind.
    uint32_t saved_state = rdstate();
    uint32_t saved_mask = exceptions();
    exceptions(state_bad);  // a stream without buffer raises here
    char probe[4];
    read_checked_(probe, sizeof probe);
    bool probed = !fail();
    // The state goes back before the mask: exceptions() checks at once and would otherwise raise
    // for the eof and fail bits of a stream shorter than 4 bytes.
    set_state_unchecked_(saved_state);
    exceptions(saved_mask);

    if (probed && std::memcmp(probe, header_text.data(), 4) == 0) {
        char rest[13];
        // read_some is used because a partial rest must not raise under the default mask. A
        // 10-byte stream that begins with the same 4 bytes yields 6 here, sets eof alone and goes
        // on to the legacy path.
        if (read_some(rest, sizeof rest) == sizeof rest &&
            std::memcmp(rest, header_text.data() + 4, sizeof rest) == 0) {
            int32_t stored = 0;
            read_int32(stored);
            if (!fail()) {
                // Bit 0 of the stored word is ignored and comes from this stream's own flags; the
                // other bits are joined. Stored 3 with own flags 0 gives 2, stored 2 with own
                // flags 1 gives 3.
                set_flags((uint32_t(stored) & ~1u) | flags());
                header_length_ = int32_t(tellg() - start);
                return;
            }
        }
    }

    // Drops the eof that a partial header leaves behind, which would make the legacy reads fail.
    clear();
    legacy_registry_ = new Registry1;
    set_registry(legacy_registry_);
    set_flags(flags() & ~uint32_t(flag_body_length));
    // The probe has already consumed bytes, so a legacy stream must be able to seek back; one
    // without positions fails here.
    if (start == -1 || buffer()->pubseekpos(start, std::ios_base::in) == std::streampos(-1)) {
        TextualErrorInfo detail("Failed to open legacy stream.");
        add_failure_(state_fail, &detail);
    }
}

int64_t IStream::tellg() { return tell_(std::ios_base::in); }
int64_t IStream::seekg(int64_t position) { return seek_to_(position, std::ios_base::in); }

int64_t IStream::seek(int64_t offset, int32_t origin)
{
    if (!buffer() || fail()) return -1;
    switch (origin) {
    case seek_begin:
        // Offsets from the beginning count from behind the header: with a 21-byte header, offset 0
        // is byte 21. Positions from tellg() do not leave the header out, so they belong with
        // seekg().
        return buffer()->pubseekoff(offset + header_length_, std::ios_base::beg, std::ios_base::in);
    case seek_current:
        return buffer()->pubseekoff(offset, std::ios_base::cur, std::ios_base::in);
    case seek_end:
        return buffer()->pubseekoff(offset, std::ios_base::end, std::ios_base::in);
    default:
        return -1;
    }
}

void IStream::reset()
{
    clear_registry();
    header_length_ = 0;
}

int64_t IStream::remaining_()
{
    if (!buffer() || fail()) return -1;
    std::streambuf* b = buffer();
    int64_t here = b->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here < 0) return -1;
    int64_t end = b->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Measuring moves the read position to the end, so it has to be put back, and a failed return
    // gives -1. From 40 in a stream of 100 the result is 60. read_pod takes a negative result as
    // no known limit.
    if (b->pubseekpos(here, std::ios_base::in) != std::streampos(here) || end < here) return -1;
    return end - here;
}

// ---- string vectors ----
void write_string_vector(OStream& stream, const std::vector<std::string>& texts)
{
    stream.write_int32(int32_t(texts.size()));
    for (const std::string& text : texts) {
        if (stream.fail()) return;
        stream.write_string(text);
    }
}

void read_string_vector(IStream& stream, std::vector<std::string>& texts)
{
    texts.clear();
    int32_t count = 0;
    stream.read_int32(count);
    // A leading -2 is a marker with the real count behind it. Any other negative count gives an
    // empty vector, as the loop does not run.
    if (!stream.fail() && count == -2) stream.read_int32(count);
    for (int32_t i = 0; i < count && !stream.fail(); ++i) {
        // Nothing is reserved from the count, so a corrupt one costs no memory up front. A text is
        // added only once it has been read whole; those before a failure stay in the vector.
        std::string text;
        stream.read_string(text);
        if (stream.fail()) break;
        texts.push_back(std::move(text));
    }
}

// ---- versioned numbers ----
namespace {

void representation_failure_(Stream& stream, const char* lead, const char* name)
{
    std::string text = std::string(lead) + (name ? name : "") + ".";
    TextualErrorInfo detail(text.c_str());
    stream.add_failure_(state_fail, &detail);
}

}  // namespace

bool write_represented(OStream& stream, const OutRepresented& descriptor)
{
    // The width is not stored, so the reader's descriptor must name the same one. The value is
    // narrowed by a cast and has to fit the width.
    switch (descriptor.width) {
    case 1: stream.write_int8(int8_t(descriptor.value)); break;
    case 2: stream.write_int16(int16_t(descriptor.value)); break;
    case 4: stream.write_int32(descriptor.value); break;
    default:
        representation_failure_(stream, representation_texts[0], descriptor.name);
        return false;
    }
    return !stream.fail();
}

bool read_represented(IStream& stream, InRepresented& descriptor)
{
    int32_t value = 0;
    bool    read;
    switch (descriptor.width) {
    case 1: read = read_int8_field(stream, value); break;
    case 2: read = read_int16_field(stream, value); break;
    case 4: read = read_int32_field(stream, value); break;
    default:
        representation_failure_(stream, representation_texts[1], descriptor.name);
        return false;
    }
    if (!read) return false;
    // Both bounds are allowed: with 0 to 3, a stored 3 passes and a 4 fails. The descriptor keeps
    // its old value on failure, though the field has already been consumed.
    if (value < descriptor.lowest || value > descriptor.highest) {
        representation_failure_(stream, "Invalid value while reading ", descriptor.name);
        return false;
    }
    descriptor.value = value;
    return true;
}

// ---- field readers ----
namespace {

template <class Field>
bool read_field_(IStream& stream, int32_t& value)
{
    // The field type is signed, so widening keeps the sign: a one-byte field holding -1 arrives as
    // -1, not 255. The caller's value is written only after a successful read.
    Field field = 0;
    stream.read_value(field);
    if (stream.fail()) return false;
    value = field;
    return true;
}

}  // namespace

bool read_int8_field(IStream& stream, int32_t& value) { return read_field_<int8_t>(stream, value); }
bool read_int16_field(IStream& stream, int32_t& value) { return read_field_<int16_t>(stream, value); }
bool read_int32_field(IStream& stream, int32_t& value) { return read_field_<int32_t>(stream, value); }

}  // namespace orvel::io
