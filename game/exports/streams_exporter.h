// Scripts' own fields in saves: the stream and persistent object classes, and the routines that
// write and read values on the native object streams.
#pragma once

#include <cstdint>

#include "vyn/binding/exporters.h"

namespace orvel::io {
class Object;
class OStream;
class IStream;
}  // namespace orvel::io

namespace orvel::ek {

// Declares Object, OStream and IStream first of all exporters (everything persistent derives
// from Object).
class StreamsVynExporter : public vyn::VynExporter {
public:
    std::int32_t priority() override { return -2000; }
    void         declare_types() override;
    void         declare_functions() override;
};

namespace stream_exports {

// A null stream is a script error. Failures are the streams' own (io::Failure when the state
// meets the exception mask).
void save_int(io::OStream* stream, int32_t value);
void save_float(io::OStream* stream, float value);          // its bit pattern
void save_string(io::OStream* stream, const char* text);    // up to the first zero byte
void save_object(io::OStream* stream, const io::Object* object);
void save_ptr(io::OStream* stream, void* value);            // the 4 bytes of the address
void save_bool(io::OStream* stream, bool value);
io::Object* load_object(io::IStream* stream);
int32_t     load_int(io::IStream* stream);
float       load_float(io::IStream* stream);
// Valid until the next load_string.
const char* load_string(io::IStream* stream);
// 0 when nothing could be read and the stream does not throw.
void*       load_ptr(io::IStream* stream);
bool        load_bool(io::IStream* stream);

}  // namespace stream_exports

}  // namespace orvel::ek
