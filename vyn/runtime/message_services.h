// What the runtime's messages read of the compiler's records and state and of script strings,
// behind one interface until the compiler and the type system provide them.
#pragma once

#include <cstdint>

namespace vyn {

struct WordRecord;

// A reference to a word that no later definition satisfied, as the compiler recorded it.
struct UnresolvedReference {
    const char*   name;
    const char*   file;       // none when unknown
    int           line;
    std::uint32_t function;   // the function record that referred to it, 0 when none
};

// The runtime holds one current implementation. The boot one prints functions, types and
// variables from the runtime's records (name_printing.h), reads String objects (kind 23) by their
// header, and the compiler has no token.
class MessageServicesI {
public:
    virtual ~MessageServicesI() = default;

    // Printers of the "%M", "%T" and "%V" conversions: each writes a terminated text of at most
    // end - cursor bytes at cursor and returns its terminator.
    virtual char* print_function(char* cursor, char* end, std::uint32_t function);
    virtual char* print_type(char* cursor, char* end, std::uint32_t type);
    virtual char* print_variable(char* cursor, char* end, std::uint32_t variable);
    virtual std::uint32_t default_type();                     // what "%T" prints for none

    virtual const char*   function_name(std::uint32_t function);    // as stored (maybe mangled), or none
    virtual std::uint32_t function_class(std::uint32_t function);   // the class of a method, else 0 (FunctionRecord::cls)
    virtual const char*   class_name(std::uint32_t type);           // the class's own name, or none

    // The characters of a string object: its length, or -1 when the value is not one.
    virtual int string_chars(std::uint32_t value, const char** chars);

    // The compiler's current token, for usage errors.
    virtual bool        token_reserved();
    virtual const char* token_text();         // none when there is no token text
    virtual const char* token_kind_name();    // none when the kind has no name
    virtual int         redefinition_level();

    // The names of the coded intermediate text: table 1..7, index 0..255; none when empty.
    virtual const char* coded_name(int table, int index);

    // Forward references: whether a native function's record says it is still undefined, where a
    // word was declared, and the references no later definition satisfied.
    virtual bool native_undefined(const WordRecord* word);
    virtual bool declaration_position(const WordRecord* word, const char** file, int* line);
    virtual int  unresolved_count();
    virtual UnresolvedReference unresolved(int index);
};

MessageServicesI& message_services();
MessageServicesI* set_message_services(MessageServicesI* services);   // none: the boot one

}  // namespace vyn
