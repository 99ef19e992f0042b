// Routines over script values in any of their text forms (plain texts, shared texts, String
// objects): texts and Strings, names of values, and numbers read from texts.
#pragma once

#include <cstdint>

namespace vyn {

// The length of the value's text and its characters in *chars; 0 (and no characters) for a value
// up to 0x100000 or an object that holds no text.
std::uint32_t text_of(std::uint32_t value, const char** chars);

// New Strings: a copy of length characters (-1: up to the NUL); with room for the text and, when
// copy is set, its characters, also stored into *slot when given.
std::uint32_t string_make(const char* chars, int length);
std::uint32_t string_make_from(const char* chars, std::uint32_t* slot, bool copy);
// Makes *slot hold a String (a text is copied, any other object replaced by an empty String) and
// returns it; a near-null value throws -69.
std::uint32_t string_of(std::uint32_t* slot);
// Appends the value's text (growing the buffer at least geometrically); returns the String.
std::uint32_t string_append(std::uint32_t* slot, std::uint32_t value);
std::uint32_t string_join(std::uint32_t first, std::uint32_t second);
// -1, 0 or 1 comparing the texts as unsigned bytes; a value without text is the empty text.
int           string_compare(std::uint32_t first, std::uint32_t second);
// One character appended without its NUL; 0.
int           string_push_char(std::uint32_t string, int ch);

// Formats with script formats (print_words.h) into the slot's String, after its text; the String.
std::uint32_t string_format(std::uint32_t format, std::uint32_t* slot, const std::uint32_t* arguments, std::uint32_t count);
// From the data stack (cells from its top: the format, the count n, then n argument cells; depth
// cells in all): a new String; *drop receives n + 2.
std::uint32_t string_format_word(const std::uint32_t* cells, std::uint32_t depth, std::uint32_t* drop);

// Names: the shared text of a text (itself when already shared), its case copies.
const char* name_of(const char* text);
const char* upper_name(std::uint32_t value);
const char* lower_name(std::uint32_t value);
// value_to_name and type_by_name: value_parsing.h.

// Numbers from a text value; a near-null or non-text value throws -69 (result 0), "number
// overflow" and "bad number" are reported.
std::int32_t parse_int32(std::uint32_t value);
std::int64_t parse_int64(std::uint32_t value);
double       parse_double(std::uint32_t value);
std::uint32_t parse_uint8(std::uint32_t value);
std::uint32_t parse_uint16(std::uint32_t value);
std::int32_t  parse_int(std::uint32_t value);
std::uint32_t parse_int64_to(std::uint32_t value, std::uint32_t slot);
std::uint32_t parse_float_to(std::uint32_t value, std::uint32_t slot);
std::uint32_t parse_double_to(std::uint32_t value, std::uint32_t slot);

// The shared name of the type of a heap object (of the object its first word points at, when it
// has no type of its own; "Undef" for a type without a name); the default name for other values.
const char* type_name_of(std::uint32_t value, const char* default_name);
// Drops one reference of an object (none: 0); release_and_clear also clears the slot.
std::uint32_t release(std::uint32_t object);
void          release_and_clear(std::uint32_t* slot);
// Deletes the object through its class: 0 for none, the record unchanged for a record that is no
// class; an extern class without destructor is reported.
std::uint32_t delete_object(std::uint32_t object, std::uint32_t cls);

}  // namespace vyn
