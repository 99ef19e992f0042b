// Error details: short-lived records, chained through an inner detail, that compose a message.
#pragma once

#include <cstddef>
#include <iosfwd>

namespace orvel {

// One detail of an error. The text of the inner detail comes first, then this detail's own
// text, then " ('annotation')". Neither the annotation nor the inner detail is owned.
class ErrorInfo {
public:
    explicit ErrorInfo(const ErrorInfo* inner = nullptr, const char* annotation = nullptr)
        : annotation_(annotation), inner_(inner) {}
    virtual ~ErrorInfo() = default;

    // Writes the detail's text into buffer (terminated, at most capacity - 1 characters) and
    // returns its length; a null buffer or a capacity of 0 writes nothing and returns 0.
    virtual size_t write(char* buffer, size_t capacity) const;

    const char*      annotation() const { return annotation_; }
    const ErrorInfo* inner() const { return inner_; }
    void             set_annotation(const char* annotation) { annotation_ = annotation; }
    void             set_inner(const ErrorInfo* inner) { inner_ = inner; }

protected:
    // The base part: the inner detail's text, then the annotation, from position 0.
    size_t write_base_(char* buffer, size_t capacity) const;
    // The base part's text appended behind the first `used` characters of buffer.
    size_t append_base_(char* buffer, size_t capacity, size_t used) const;

private:
    const char*      annotation_;
    const ErrorInfo* inner_;
};

// A fixed text (not owned) followed by the base part.
class TextualErrorInfo : public ErrorInfo {
public:
    explicit TextualErrorInfo(const char* text, const ErrorInfo* inner = nullptr)
        : ErrorInfo(inner), text_(text) {}
    TextualErrorInfo(const char* text, const char* annotation, const ErrorInfo* inner)
        : ErrorInfo(inner, annotation), text_(text) {}

    size_t write(char* buffer, size_t capacity) const override;

private:
    const char* text_;
};

// The system's message text of an error code, followed by the base part. A code of 0 stands
// for the calling thread's last system error at the moment it is given.
class SystemErrorInfo : public ErrorInfo {
public:
    explicit SystemErrorInfo(int code = 0) { set_code(code); }

    size_t write(char* buffer, size_t capacity) const override;
    int    code() const { return code_; }
    void   set_code(int code);

private:
    int code_ = 0;
};

// Writes a detail's text to a text stream.
void write_system_error(std::ostream& out, const ErrorInfo& info);

}  // namespace orvel
