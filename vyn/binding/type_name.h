// Native type names (as the exporters give them: "class orvel::X", "const char *") turned into
// the names the script language uses.
#pragma once

#include <cstdint>
#include <string>

namespace vyn {

// One argument, or the result, of an exported function: a script type name ("Float", "Int",
// "const CString", "void" ...) or a native type name ("class ...", "struct ...", "enum ...").
struct ArgDescriptor {
    const char*  type;
    std::uint8_t pointer;
    std::uint8_t reference;
    std::uint8_t is_class;
    std::uint8_t is_enum;
    std::uint8_t is_const;
};

class TypeName {
public:
    enum Kind { PLAIN = 0, CLASS = 1, ENUM = 2 };

    explicit TypeName(const char* native, const char* prefix = nullptr);
    explicit TypeName(const ArgDescriptor& descriptor, const char* prefix = nullptr);

    Kind               kind() const { return kind_; }
    const std::string& namespace_part() const { return namespace_; }
    const std::string& class_path() const { return class_path_; }
    const std::string& name() const { return name_; }
    bool               pointer_or_reference() const { return pointer_; }
    bool               is_const() const { return const_; }

    std::string script_name() const;   // class path joined with "_", then the name's own form
    std::string argument_form() const; // "const ", the prefix, "ns::", the script name
    std::string result_form() const;   // the same without "const "
    // As argument_form / result_form; a class by value is reported and thrown.
    std::string parameter_text() const;
    std::string result_text() const;

private:
    void parse_(const char* native);

    Kind        kind_ = PLAIN;
    std::string namespace_, class_path_, prefix_, name_;
    bool        pointer_ = false;
    bool        const_ = false;
};

// The native classes declared so far (without "class " or "struct "): enclosing classes of a
// nested name are told from namespaces by it.
void known_class_add(const char* native);
bool known_class(const std::string& qualified);

}  // namespace vyn
