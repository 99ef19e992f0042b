// Exporters: the game declares its classes, enumerations, constants, functions and methods to
// scripts as declaration text, compiled at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyn/binding/type_name.h"

namespace vyn {

class VynExporter {
public:
    virtual ~VynExporter() = default;
    virtual std::int32_t priority() { return 0; }   // lower runs earlier
    virtual void declare_types() {}
    virtual void declare_functions() {}
};

// Inserts the exporter into the group after those of the same or a lower priority; the group's
// size minus one.
int  register_exporter(const char* group, VynExporter* exporter);
// Every exporter's declare_types in order, then every exporter's declare_functions.
void run_exporters(const char* group);
void exporters_forget(const char* group);   // tests: the group is empty again

// Where built declaration text goes: compiled at once, 0 or an error code. A non-zero result
// throws the error the compiler reported meanwhile, or "[vyncpp] vynExecStr() failed" without one.
using DeclarationCompiler = int (*)(const char* text);
DeclarationCompiler set_declaration_compiler(DeclarationCompiler compiler);   // none: the default

class ClassDeclaration {
public:
    struct Base {
        std::string   type;
        std::uint32_t size, offset;
    };
    struct Field {
        std::string   name;
        std::uint32_t size, offset;
        ArgDescriptor type;
        std::string   type_text;
        std::string   prefix;
    };
    struct Property {
        std::string   name;
        std::uint32_t getter, setter;
        ArgDescriptor type;
        std::string   type_text;
        std::string   prefix;
    };
    struct Details {
        std::vector<Base>     bases;
        std::vector<Field>    fields;
        std::vector<Property> properties;
    };

    ClassDeclaration(const char* native, std::uint32_t size) : type(native), size(size) {}
    void add_base(const char* native, std::uint32_t size, std::uint32_t offset);
    void add_field(const char* name, std::uint32_t size, std::uint32_t offset, const ArgDescriptor& type,
                   const char* prefix = nullptr);
    void add_property(const char* name, std::uint32_t getter, std::uint32_t setter, const ArgDescriptor& type,
                      const char* prefix = nullptr);

    std::string              type;
    std::uint32_t            size;
    std::unique_ptr<Details> details;
};

struct EnumItem {
    const char*  name;
    std::int32_t value;
};

class EnumDeclaration {
public:
    explicit EnumDeclaration(const char* native) : type(native) {}
    void add(const EnumItem& item);
    void declare() const;

    std::string                            type;
    std::unique_ptr<std::vector<EnumItem>> items;
};

// The builders; each writes its text, compiles it and returns the text.
std::string declare_class(const ClassDeclaration& cls);
std::string declare_enum(const char* native, int count, const EnumItem* items);
std::string declare_constant(float value, const char* native_type, const char* name);
// descriptors and prefixes: N + 1 entries, the result's last (prefixes may be none).
std::string export_function(std::uint32_t address, const char* name, int count, const ArgDescriptor* descriptors,
                            const char* const* prefixes = nullptr);
std::string export_method(std::uint32_t address, const char* method, const char* native_class, int count,
                          const ArgDescriptor* descriptors, const char* const* prefixes = nullptr);
std::string export_ctor(std::uint32_t address, const char* native_class, int count, const ArgDescriptor* descriptors,
                        const char* const* prefixes = nullptr);
std::string export_dtor(std::uint32_t address, const char* native_class);

// A float in general format with six significant digits (3.1415927 as 3.14159).
std::string float_text(float value);

}  // namespace vyn
