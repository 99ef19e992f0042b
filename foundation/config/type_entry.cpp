// The type index registry.
#include "foundation/config/type_entry.h"

#include "foundation/config/hashed_key.h"
#include "foundation/math/box2.h"
#include "foundation/math/vector.h"

#include <string>

namespace orvel {

// Lookup uses a borrowing key, so a known name costs no copy; a new name is stored as an owned
// copy and no longer depends on the caller's text.
uint32_t type_entry(const char* type_name)
{
    static HashedKeyMap<uint32_t> indexes(100);
    HashedKey key(type_name);
    auto      found = indexes.find(key);
    if (found != indexes.end()) return found->second;
    // Nothing is ever erased, so the size before insertion is the next unused index: 0 for the
    // first name, 1 for the second.
    uint32_t index = uint32_t(indexes.size());
    indexes.emplace(key.owned_copy(), index);
    return index;
}

// Indexes follow call order, not the order here: if float is requested first, it gets 0.
uint32_t type_entry_of_bool() { return type_entry_of<bool>(); }
uint32_t type_entry_of_float() { return type_entry_of<float>(); }
uint32_t type_entry_of_int() { return type_entry_of<int>(); }
uint32_t type_entry_of_uint() { return type_entry_of<unsigned int>(); }
uint32_t type_entry_of_string() { return type_entry_of<std::string>(); }
uint32_t type_entry_of_wstring() { return type_entry_of<std::u16string>(); }
uint32_t type_entry_of_box2i() { return type_entry_of<math::Box2<int>>(); }
uint32_t type_entry_of_dimensions2i() { return type_entry_of<math::Dimensions2<int>>(); }
uint32_t type_entry_of_point2i() { return type_entry_of<math::Point2<int>>(); }
uint32_t type_entry_of_vector2i() { return type_entry_of<math::Vector2<int>>(); }

}  // namespace orvel
