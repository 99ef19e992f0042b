// A profile property for the tests, stored under its own class name.
#pragma once

#include "foundation/io/object_stream.h"
#include "game/logic/profile_property.h"

namespace orvel::ek::test {

class NoteProperty : public ProfileProperty {
    ORVEL_STORED_TYPE("class orvel::ek::test::NoteProperty")

    NoteProperty() = default;
    explicit NoteProperty(int32_t v) : value(v) {}
    void save(io::OStream& stream) override { stream.write_int32(value); }
    void load(io::IStream& stream) override { stream.read_int32(value); }

    int32_t value = 0;
};

// Three profiles, the second with a property, written to `path`.
void write_three_profiles(const std::string& path);

}  // namespace orvel::ek::test
