// Object streams: the binary stream classes, their state word, header and plain records.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/core/error_info.h"
#include "foundation/core/exception.h"
#include "foundation/io/file.h"

namespace orvel {
class AbstractFactory;
}

namespace orvel::io {

class Object;
class Registry;
class Registry1;

// State bits. Only `state_skipped` is soft: transfers go on while the state holds nothing else.
inline constexpr uint32_t state_bad = 1;      // no buffer, the buffer threw, or a body had the wrong length
inline constexpr uint32_t state_eof = 2;      // a transfer delivered fewer bytes than asked
inline constexpr uint32_t state_fail = 4;     // an operation could not be done
inline constexpr uint32_t state_skipped = 8;  // an object of unknown class was skipped

// Format flags.
inline constexpr uint32_t flag_body_length = 2;  // every object body is preceded by its int32 length
inline constexpr uint32_t flag_headerless = 4;   // opening a file stream skips the header

// The stream failure. A null or empty text becomes "i/o error".
class Failure : public Exception {
public:
    explicit Failure(const ErrorInfo& info) : Exception(info) {}
    explicit Failure(const char* text) : Exception(text && *text ? text : "i/o error") {}
};

// Header: the 17 bytes of `header_text` (no terminator), then the writer's flags as int32.
inline constexpr std::string_view header_text = "orvel::io::Stream";

// The state shared by both sides of a stream: its buffer, registry, state word, exception mask
// and format flags. Every failure adds state bits and then runs the failure check, which throws
// `Failure` when the state meets the exception mask.
class Stream {
public:
    // A failure of a packed legacy container (no code but 0 is ever set by this system).
    class Error : public ErrorInfo {
    public:
        explicit Error(const Stream& stream, int32_t code = 0, const ErrorInfo* inner = nullptr)
            : ErrorInfo(inner), code_(code), stream_(&stream) {}
        size_t write(char* buffer, size_t capacity) const override;

    private:
        int32_t       code_;
        const Stream* stream_;
    };

    virtual const char* text() const { return ""; }
    virtual ~Stream();

    void            init(std::streambuf* buffer, Registry* registry = nullptr);
    std::streambuf* set_buffer(std::streambuf* buffer);  // returns the previous buffer
    std::streambuf* buffer() const { return buffer_; }
    // The buffer that names the stream in failure messages (the one given last).
    std::streambuf* named_buffer() const { return named_buffer_; }

    Registry* registry() const { return registry_; }
    void      set_registry(Registry* registry);  // the new registry is not owned
    void      create_default_registry_();
    void      clear_registry();

    uint32_t rdstate() const { return state_; }
    void     setstate(uint32_t bits);
    // Sets the state anew (bad is kept when there is no buffer), then runs the failure check.
    void     clear(uint32_t state = 0);
    uint32_t exceptions() const { return mask_; }
    void     exceptions(uint32_t mask);
    // Starts anew as opening does: state 0 (bad without a buffer) and the given mask.
    void     restart_(uint32_t exceptions);
    uint32_t flags() const { return flags_; }
    void     set_flags(uint32_t flags) { flags_ = flags; }

    bool good() const { return state_ == 0; }
    bool fail() const { return (state_ & state_fail) != 0; }
    bool bad() const { return (state_ & state_bad) != 0; }
    bool eof() const { return (state_ & state_eof) != 0; }

    // Adds bits (plus bad when there is no buffer) and runs the failure check with the detail.
    void add_failure_(uint32_t bits, const ErrorInfo* detail = nullptr);
    // Raises the failure when the state meets the exception mask.
    void check_failure_(const ErrorInfo* detail = nullptr);
    [[noreturn]] void throw_failure_(const ErrorInfo* detail);

protected:
    Stream() { init(nullptr); }
    explicit Stream(std::streambuf* buffer) { init(buffer); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Transfers are allowed: the state holds nothing but `skipped` and there is a buffer. On
    // the read side a refused transfer adds fail.
    bool write_allowed_();
    bool read_allowed_();
    // Position queries and absolute seeks: -1 without a buffer or once the stream has failed.
    int64_t tell_(std::ios_base::openmode side);
    int64_t seek_to_(int64_t position, std::ios_base::openmode side);
    // State changes without the failure check: the exception guard and the header probe.
    void add_state_unchecked_(uint32_t bits) { state_ |= bits; }
    void set_state_unchecked_(uint32_t state) { state_ = state | (buffer_ ? 0 : state_bad); }

private:
    std::streambuf* buffer_ = nullptr;
    std::streambuf* named_buffer_ = nullptr;
    Registry*       registry_ = nullptr;
    bool            owns_registry_ = false;
    uint32_t        state_ = state_bad;
    uint32_t        mask_ = state_bad | state_fail;
    uint32_t        flags_ = flag_body_length;
};

// The output side.
class OStream : public virtual Stream {
public:
    OStream() = default;
    explicit OStream(std::streambuf* buffer) : Stream(buffer) {}

    bool write_raw_(const void* bytes, size_t n);
    void write(const void* bytes, size_t n);

    // Fixed-width values are stored as their little-endian memory images: 1, 2, 4, 8, 12 or 16
    // bytes (vectors, quaternions and colours are their float members in order).
    template <class T>
    void write_value(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8 ||
                      sizeof(T) == 12 || sizeof(T) == 16);
        write(&value, sizeof(T));
    }
    void write_bool(bool value) { write_value(uint8_t(value ? 1 : 0)); }
    void write_int8(int8_t value) { write_value(value); }
    void write_int16(int16_t value) { write_value(value); }
    void write_int32(int32_t value) { write_value(value); }
    void write_float(float value) { write_value(value); }
    void write_int64(int64_t value) { write_value(value); }

    void write_string(const char* bytes, int32_t length);
    void write_string(std::string_view text) { write_string(text.data(), int32_t(text.size())); }

    void    write_header_();
    int64_t tellp();
    int64_t seekp(int64_t position);
    void    reset();
    int32_t header_length() const { return header_length_; }

    // Object records and raw shared blocks (see object_record.h).
    void write_object(Object* object, const char* type_name, bool unshared = false);
    void write_pod(const void* block, int32_t size, const char* type_name, bool unshared = false);

private:
    int32_t header_length_ = 0;
};

// The input side. Callers read a record, then test fail().
class IStream : public virtual Stream {
public:
    IStream() = default;
    explicit IStream(std::streambuf* buffer) : Stream(buffer) {}
    ~IStream() override;

    bool   read_raw_(void* bytes, size_t n);
    size_t read_some(void* bytes, size_t n);
    void   read(void* bytes, size_t n) { read_checked_(bytes, n); }  // the guarded read

    template <class T>
    void read_value(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>);
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8 ||
                      sizeof(T) == 12 || sizeof(T) == 16);
        read_checked_(&value, sizeof(T));
    }
    void read_bool(bool& value);  // any non-zero byte is true
    void read_int8(int8_t& value) { read_value(value); }
    void read_int16(int16_t& value) { read_value(value); }
    void read_int32(int32_t& value) { read_value(value); }
    void read_float(float& value) { read_value(value); }
    void read_int64(int64_t& value) { read_value(value); }

    void read_string(std::string& text);

    void    read_header_();
    int64_t tellg();
    int64_t seekg(int64_t position);
    int64_t seek(int64_t offset, int32_t origin);  // origin: seek_begin, seek_current, seek_end
    void    reset();
    int32_t header_length() const { return header_length_; }

    // Object records and raw shared blocks (see object_record.h).
    Object* read_object(AbstractFactory* factory = nullptr);
    void*   read_pod(AbstractFactory* factory = nullptr);

    // The bytes left between the current position and the end, or -1 when the buffer cannot
    // tell. Used to refuse stored lengths that cannot be satisfied.
    int64_t remaining_();

private:
    // A guarded read.
    bool read_checked_(void* bytes, size_t n);
    std::streamsize get_bytes_(void* bytes, size_t n);
    bool skip_object_();
    bool skip_(int32_t length);
    bool check_length_(int64_t start, int32_t length, const AbstractFactory* factory);

    int32_t    header_length_ = 0;
    Registry1* legacy_registry_ = nullptr;
    int32_t    depth_ = 0;  // objects being loaded, one inside the other
};

// A sequence of strings: an int32 count (or -2 followed by the count), then the strings. The
// reader stops at the first string that fails.
void write_string_vector(OStream& stream, const std::vector<std::string>& texts);
void read_string_vector(IStream& stream, std::vector<std::string>& texts);

// Versioned numbers: a class's format version stored in 1, 2 or 4 bytes. `name` is the writing
// class's type name, used in failure texts.
struct OutRepresented {
    int32_t     value;
    int32_t     width;
    const char* name;
};
struct InRepresented {
    int32_t     value;
    int32_t     lowest;
    int32_t     highest;
    int32_t     width;
    const char* name;
};
bool write_represented(OStream& stream, const OutRepresented& descriptor);
// True when the value was read and lies in [lowest, highest]; only then is it stored.
bool read_represented(IStream& stream, InRepresented& descriptor);

// Fixed-width fields, narrow ones widened with sign; true when the stream has not failed.
bool read_int8_field(IStream& stream, int32_t& value);
bool read_int16_field(IStream& stream, int32_t& value);
bool read_int32_field(IStream& stream, int32_t& value);

}  // namespace orvel::io
