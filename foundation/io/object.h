// Base of every persistent class.
#pragma once

namespace orvel::io {

class OStream;
class IStream;

// A persistent object writes its body with `save` and reads exactly the same bytes with `load`.
// Every persistent class declares the name it is stored under with ORVEL_STORED_TYPE; the name
// is part of the file format and never taken from the compiler's type information.
class Object {
public:
    virtual void save(OStream& stream) = 0;
    virtual void load(IStream& stream) = 0;
    virtual ~Object() = default;

    // The stored class name of the object's dynamic class.
    virtual const char* stored_type() const = 0;
};

}  // namespace orvel::io

// Declares a persistent class's stored name, e.g. ORVEL_STORED_TYPE("class orvel::g::sg::Node").
#define ORVEL_STORED_TYPE(name)                                            \
public:                                                                    \
    static constexpr const char* stored_type_name = name;                 \
    const char* stored_type() const override { return stored_type_name; }
