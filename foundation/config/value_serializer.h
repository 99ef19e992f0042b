// Text forms of the configuration's value types on attribute and element nodes.
#pragma once

#include "foundation/core/exception.h"
#include "foundation/math/box2.h"
#include "foundation/math/vector.h"
#include "foundation/xml/node.h"

#include <string>

namespace orvel::xml {

// The spelling of a value type in the names of the functions that refuse it.
template <class T> constexpr const char* value_type_name_ = "";
// These spellings are pasted into the function name of a refusal, as in
// "orvel::xml::BasicValueSerializer<bool>::load_elem".
template <> inline constexpr const char* value_type_name_<bool> = "bool";
template <> inline constexpr const char* value_type_name_<int> = "int";
template <> inline constexpr const char* value_type_name_<unsigned int> = "unsigned int";
template <> inline constexpr const char* value_type_name_<float> = "float";
// The trailing blank separates the two closing brackets in the composed name:
// "MathValueSerializerBase<class orvel::math::Box2<int> >::load_elem". The other math spellings
// below keep it for the same reason.
template <> inline constexpr const char* value_type_name_<math::Box2<int>> = "class orvel::math::Box2<int> ";
template <> inline constexpr const char* value_type_name_<math::Dimensions2<int>> = "class orvel::math::Dimensions2<int> ";
template <> inline constexpr const char* value_type_name_<math::Point2<int>> = "class orvel::math::Point2<int> ";
template <> inline constexpr const char* value_type_name_<math::Vector2<int>> = "class orvel::math::Vector2<int> ";

// Throws a runtime error that carries the given function name, since the file and line it records
// are those of its own body, the same for every caller. Being noreturn, it lets the load_elem
// functions that return T end without a return statement.
[[noreturn]] void refuse_value_(const std::string& function, const char* text);

// bool, int, unsigned int and float: attributes only, through the node's typed values.
template <class T>
struct BasicValueSerializer {
    // The default is ignored here; the parameter keeps the signature equal to that of the math
    // types, which do fall back on it.
    static T load_attr(const Node& node, const T&)
    {
        // The branch is chosen at compile time. The last one takes every T not named before it, so
        // a further type would be read as a float unless it gets its own branch.
        if constexpr (std::is_same_v<T, bool>) return node.bool_value();
        else if constexpr (std::is_same_v<T, int>) return node.int_value();
        else if constexpr (std::is_same_v<T, unsigned int>) return node.uint_value();
        else return node.float_value();
    }
    static void save_attr(Node& node, const T& value) { node.set_value(value); }
    // Compiles for every T but throws when called, so code that handles attributes and elements
    // alike can still be instantiated for these types.
    [[noreturn]] static T load_elem(const Node&, const T&)
    {
        refuse_value_(std::string("orvel::xml::BasicValueSerializer<") + value_type_name_<T> + ">::load_elem",
                      "Attempt to load value of unsupported type from an element");
    }
    [[noreturn]] static void save_elem(Node&, const T&)
    {
        refuse_value_(std::string("orvel::xml::BasicValueSerializer<") + value_type_name_<T> + ">::save_elem",
                      "Attempt to save value of unsupported type into an element");
    }
};

// Reads up to `count` integers from a list such as "1; 2" or "1,2": each number may follow
// blanks and is followed by blanks and exactly one separator character. Returns how many were
// read before the first that could not be.
int read_int_list_(const std::string& text, int* values, int count);
// The numbers in decimal, each but the last followed by "; ".
std::string int_list_text_(const int* values, int count);

// The integer math types: attributes only, as integer lists.
template <class T>
struct MathValueSerializerBase {
    // All or nothing: a list with too few readable numbers gives the default, never a half-filled
    // value. "1; 2; 3" gives a box its default, while a point takes 1 and 2 and the rest is not
    // looked at.
    static T load_attr(const Node& node, const T& default_value)
    {
        if constexpr (std::is_same_v<T, math::Box2<int>>) {
            int v[4];
            // The array starts uninitialised and is filled only as far as numbers were read, so
            // the count must be checked before any element is used.
            if (read_int_list_(node.value(), v, 4) < 4) return default_value;
            // The text holds position and size, while the box is built from its edges: "10; 20;
            // 30; 40" passes 10, 20, 40, 60.
            return T(v[0], v[1], v[0] + v[2], v[1] + v[3]);
        } else {
            int v[2];
            if (read_int_list_(node.value(), v, 2) < 2) return default_value;
            return T(v[0], v[1]);
        }
    }
    static void save_attr(Node& node, const T& value)
    {
        if constexpr (std::is_same_v<T, math::Box2<int>>) {
            // The inverse of the sum in load_attr: edges 10, 20, 40, 60 are written as "10; 20;
            // 30; 40". Both functions must change together, or saved boxes would load with other
            // edges.
            int v[4] = {value.left, value.top, value.right - value.left, value.bottom - value.top};
            node.set_value(int_list_text_(v, 4));
        } else if constexpr (std::is_same_v<T, math::Dimensions2<int>>) {
            // Dimensions need their own branch because their members are width and height; points
            // and vectors share the x and y branch below.
            int v[2] = {value.width, value.height};
            node.set_value(int_list_text_(v, 2));
        } else {
            int v[2] = {value.x, value.y};
            node.set_value(int_list_text_(v, 2));
        }
    }
    [[noreturn]] static T load_elem(const Node&, const T&)
    {
        refuse_value_(std::string("orvel::xml::MathValueSerializerBase<") + value_type_name_<T> + ">::load_elem",
                      "Attempt to load math value of unsupported type from an element");
    }
    [[noreturn]] static void save_elem(Node&, const T&)
    {
        refuse_value_(std::string("orvel::xml::MathValueSerializerBase<") + value_type_name_<T> + ">::save_elem",
                      "Attempt to save math value of unsupported type into an element");
    }
};

// Declared without a definition, so using a type that has no specialisation below fails to
// compile.
template <class T>
struct ValueSerializer;

// Each specialisation inherits its four static functions, so callers name ValueSerializer<T> alone
// and need not know which base serves the type.
template <> struct ValueSerializer<bool> : BasicValueSerializer<bool> {};
template <> struct ValueSerializer<int> : BasicValueSerializer<int> {};
template <> struct ValueSerializer<unsigned int> : BasicValueSerializer<unsigned int> {};
template <> struct ValueSerializer<float> : BasicValueSerializer<float> {};
template <> struct ValueSerializer<math::Box2<int>> : MathValueSerializerBase<math::Box2<int>> {};
template <> struct ValueSerializer<math::Dimensions2<int>> : MathValueSerializerBase<math::Dimensions2<int>> {};
template <> struct ValueSerializer<math::Point2<int>> : MathValueSerializerBase<math::Point2<int>> {};
template <> struct ValueSerializer<math::Vector2<int>> : MathValueSerializerBase<math::Vector2<int>> {};

// Strings: an attribute's value, or an element's (normalised) text.
template <>
struct ValueSerializer<std::string> {
    // The default is ignored, so an empty attribute value loads as an empty string.
    static std::string load_attr(const Node& node, const std::string&) { return node.value(); }
    static void        save_attr(Node& node, const std::string& value) { node.set_value(value); }
    static std::string load_elem(const Node& node, const std::string&) { return node.text(); }
    static void        save_elem(Node& node, const std::string& value) { node.set_text(value); }
};

// UTF-16 strings also support both node kinds; loading uses the node's wide readers, while saving
// relies on the overloads of set_value and set_text for this string type.
template <>
struct ValueSerializer<std::u16string> {
    static std::u16string load_attr(const Node& node, const std::u16string&) { return node.wstring_value(); }
    static void           save_attr(Node& node, const std::u16string& value) { node.set_value(value); }
    static std::u16string load_elem(const Node& node, const std::u16string&) { return node.wtext(); }
    static void           save_elem(Node& node, const std::u16string& value) { node.set_text(value); }
};

}  // namespace orvel::xml
