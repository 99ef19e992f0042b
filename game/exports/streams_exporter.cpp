/*
 * Gives scripts flat routines over the native object streams and registers them under their script
 * names. Each routine turns the stream pointer into a reference through stream_, which raises on
 * null, then passes on one value. Floats travel as int32 bit patterns, so save_float and
 * load_float must change together. The pointer pair goes below the typed calls and therefore
 * checks stream state and buffer itself.
 */
#include "game/exports/streams_exporter.h"

#include <cstring>
#include <string>

#include "foundation/core/exception.h"
#include "foundation/io/object.h"
#include "foundation/io/object_stream.h"
#include "game/exports/adapters.h"

namespace orvel::ek {

namespace stream_exports {

namespace {

template <class S>
S& stream_(S* stream)
{
    if (!stream) throw Exception("Null stream.");
    return *stream;
}

}  // namespace

void save_int(io::OStream* stream, int32_t value) { stream_(stream).write_int32(value); }

void save_float(io::OStream* stream, float value)
{
    int32_t bits;
    // Copies the bits instead of converting the number: 1.0f goes out as 0x3F800000, and 0.5f is
    // not cut to 0.
    std::memcpy(&bits, &value, 4);
    stream_(stream).write_int32(bits);
}

void save_string(io::OStream* stream, const char* text)
{
    // Null is written as the empty string, so a later load cannot tell the two apart.
    stream_(stream).write_string(std::string(text ? text : ""));
}

void save_object(io::OStream* stream, const io::Object* object)
{
    io::Object* target = const_cast<io::Object*>(object);
    // An object is written under its own stored type; null has none to ask, so the name of the
    // base class stands in.
    stream_(stream).write_object(target, target ? target->stored_type() : ScriptClass<io::Object>::name);
}

void save_ptr(io::OStream* stream, void* value)
{
    io::OStream& out = stream_(stream);
    // Any state bit besides skipped makes this return quietly, without adding a failure; skipped
    // alone lets the write go on.
    if (out.rdstate() & ~io::state_skipped) return;
    if (!out.buffer()) {
        out.add_failure_(io::state_bad | io::state_fail);
        return;
    }
    out.write_raw_(&value, 4);
}

void save_bool(io::OStream* stream, bool value) { stream_(stream).write_bool(value); }

io::Object* load_object(io::IStream* stream) { return stream_(stream).read_object(); }

int32_t load_int(io::IStream* stream)
{
    int32_t value = 0;
    stream_(stream).read_int32(value);
    return value;
}

float load_float(io::IStream* stream)
{
    // Going through load_int brings its null check and its preset 0, which reads as 0.0f.
    int32_t bits = load_int(stream);
    float   value;
    std::memcpy(&value, &bits, 4);
    return value;
}

const char* load_string(io::IStream* stream)
{
    // Static so that the text outlives the call. Clearing it first keeps the previous string from
    // showing through when the read stores nothing.
    static std::string buffer;
    buffer.clear();
    stream_(stream).read_string(buffer);
    return vyn::string_data(buffer.c_str());
}

void* load_ptr(io::IStream* stream)
{
    io::IStream& in = stream_(stream);
    if (in.rdstate() & ~io::state_skipped) {
        // Unlike save_ptr, a load on an already failed stream reports failure again, so the script
        // does not take the null for a stored value if the stream throws.
        in.add_failure_(io::state_fail);   // adds bad too without a buffer
        return nullptr;
    }
    if (!in.buffer()) {
        in.add_failure_(io::state_bad | io::state_fail);
        return nullptr;
    }
    void* value = nullptr;
    if (!in.read_raw_(&value, 4)) return nullptr;
    return value;
}

bool load_bool(io::IStream* stream)
{
    bool value = false;
    stream_(stream).read_bool(value);
    return value;
}

}  // namespace stream_exports

void StreamsVynExporter::declare_types()
{
    vyn::declare_class(class_declaration<io::Object>());
    vyn::declare_class(class_declaration<io::OStream>());
    vyn::declare_class(class_declaration<io::IStream>());
}

void StreamsVynExporter::declare_functions()
{
    // The parameters and results below use the stream and object classes named in declare_types.
    export_function<stream_exports::save_int>("save_int");
    export_function<stream_exports::save_float>("save_float");
    export_function<stream_exports::save_string>("save_string");
    export_function<stream_exports::save_object>("save_object");
    export_function<stream_exports::save_ptr>("save_ptr");
    export_function<stream_exports::save_bool>("save_bool");
    export_function<stream_exports::load_object>("load_object");
    export_function<stream_exports::load_int>("load_int");
    export_function<stream_exports::load_float>("load_float");
    export_function<stream_exports::load_string>("load_string");
    export_function<stream_exports::load_ptr>("load_ptr");
    export_function<stream_exports::load_bool>("load_bool");
}

}  // namespace orvel::ek
