// A level's description: its name, its text and a third text.
#pragma once

#include <string>

#include "foundation/io/object.h"

namespace orvel::ek {

class LevelInfoI : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::LevelInfoI")

    void save(io::OStream&) override {}
    void load(io::IStream&) override {}
};

// | int32 version 0 | name | text | third | (strings: int32 length, bytes)
class LevelInfo : public LevelInfoI {
    ORVEL_STORED_TYPE("class orvel::ek::LevelInfo")

    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;   // a failed read keeps the strings read before

    std::string name;
    std::string text;
    std::string third;
};

}  // namespace orvel::ek
