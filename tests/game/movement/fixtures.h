// In-memory object streams and writers of outline and board files for the movement tests and
// the movement fuzz tool.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/io/object_record.h"
#include "game/movement/cls2/primitive.h"
#include "game/movement/way2/map.h"

namespace orvel::test {

// A readable stream over fixed bytes (exceptions off unless asked for).
struct MemoryInput {
    explicit MemoryInput(const std::string& bytes, uint32_t exceptions = 0)
        : buffer(bytes, std::ios_base::in | std::ios_base::binary)
    {
        in.exceptions(exceptions);
        in.read_header_();
    }
    std::stringbuf buffer;
    io::IStream    in{&buffer};
};

// An object stream into memory, header first.
struct MemoryOutput {
    MemoryOutput() { out.write_header_(); }
    std::string bytes() const { return buffer.str(); }

    std::stringbuf buffer{std::ios_base::in | std::ios_base::out | std::ios_base::binary};
    io::OStream    out{&buffer};
};

// Writes an outline file: version bytes, then flags bytes each followed by a primitive when
// bit 0 is set, then the pose and layer. Primitives stay alive until the writer goes, so that
// no two of them share an identity in the stream.
class OutlineWriter {
public:
    OutlineWriter()
    {
        m_.out.write_int8(0);  // version
        m_.out.write_int8(0);  // tree version
    }

    template <class T>
    SharedPtr<cls2::Primitive> node(uint8_t flags, const T& shape,
                                    const SharedPtr<cls2::Properties>& properties = {})
    {
        SharedPtr<cls2::Primitive> primitive(
            new cls2::PrimitiveProxy<T>(shape, nullptr, properties));
        kept_.push_back(primitive);
        this->flags(flags);
        io::write_shared(m_.out, primitive);
        return primitive;
    }
    // A primitive written again: a reference to the same object.
    void again(uint8_t flags, const SharedPtr<cls2::Primitive>& primitive)
    {
        this->flags(flags);
        io::write_shared(m_.out, primitive);
    }
    void flags(uint8_t flags) { m_.out.write_value(flags); }
    // Any object record in place of a primitive.
    void object(uint8_t flags, io::Object* object, const char* type_name)
    {
        this->flags(flags);
        m_.out.write_object(object, type_name);
        m_.out.write_pod(nullptr, 4, "long");
    }

    std::string finish(float x = 0, float y = 0, float angle = 0, int32_t layer = -1)
    {
        m_.out.write_float(x);
        m_.out.write_float(y);
        m_.out.write_float(angle);
        m_.out.write_int32(layer);
        return m_.bytes();
    }

private:
    MemoryOutput                            m_;
    std::vector<SharedPtr<cls2::Primitive>> kept_;
};

// A board file: header fields as given, then the cells.
inline std::string board_bytes(float cell_size, float origin_x, float origin_y, int32_t width,
                               int32_t height, int32_t count,
                               const std::vector<ek::way2::Map::Cell>& cells)
{
    MemoryOutput m;
    m.out.write_float(cell_size);
    m.out.write_float(origin_x);
    m.out.write_float(origin_y);
    for (int i = 0; i < 4; ++i) m.out.write_float(0);
    m.out.write_int32(width);
    m.out.write_int32(height);
    m.out.write_int32(count);
    if (!cells.empty()) m.out.write(cells.data(), cells.size() * sizeof(ek::way2::Map::Cell));
    return m.bytes();
}

// A board of W x H cells of the cost, cell size 1 at the origin 0.
inline std::string plain_board(int32_t width, int32_t height, float cost = 1.0f)
{
    std::vector<ek::way2::Map::Cell> cells(size_t(width) * size_t(height), {0, cost, -1});
    return board_bytes(1, 0, 0, width, height, width * height, cells);
}

// Loads a board from bytes; the stream must read them without failing.
inline void load_board(ek::way2::Map& map, const std::string& bytes)
{
    MemoryInput m(bytes, io::state_bad | io::state_fail);
    map.load(m.in);
}

}  // namespace orvel::test
