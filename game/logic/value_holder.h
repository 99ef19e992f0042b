// A set of names that scripts set, reset and test; the base that animated objects, items and
// zones share for it.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "foundation/io/object_stream.h"

namespace orvel::ek {

// Names are kept in ascending order of their bytes compared unsigned, a name before every
// longer name it begins (the order of std::string).
class ValueHolder {
public:
    void set(const std::string& name) { names_.insert(name); }
    void reset(const std::string& name) { names_.erase(name); }
    bool have(const std::string& name) const { return names_.count(name) != 0; }
    const std::set<std::string>& names() const { return names_; }

    // | byte version 0 | int32 count | count x (int32 length, bytes) |; writing stops after the
    // first name that leaves the stream failed.
    void save(io::OStream& stream) const
    {
        stream.write_bool(false);
        stream.write_int32(int32_t(names_.size()));
        if (stream.fail()) return;
        for (const std::string& name : names_) {
            stream.write_string(name);
            if (stream.fail()) return;
        }
    }
    // Reads the version, clears the set, then the count and the names; stops when the stream
    // fails, keeping the names read before. A count the bytes left cannot hold fails at once.
    void load(io::IStream& stream)
    {
        int8_t version = 0;
        stream.read_int8(version);
        names_.clear();
        int32_t count = 0;
        stream.read_int32(count);
        if (stream.fail()) return;
        int64_t left = stream.remaining_();
        if (count < 0 || (left >= 0 && count > left / 4)) {
            stream.add_failure_(io::state_fail);
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            std::string name;
            stream.read_string(name);
            if (stream.fail()) return;
            names_.insert(std::move(name));
        }
    }

private:
    std::set<std::string> names_;
};

}  // namespace orvel::ek
