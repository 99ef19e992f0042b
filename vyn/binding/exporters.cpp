/*
 * Turns native descriptions of classes, enumerations, constants and routines into script
 * declaration text and hands it to the installed compiler. A builder splits its native name,
 * writes the declaration, wraps it in namespace blocks and passes it to compile_(), which returns
 * the text or throws. Exporters sit in named groups sorted by priority, and a group runs in two
 * passes, types before functions. Order matters between declarations too: declare_class() records
 * its class as known, and names parsed later are split differently because of it.
 */
#include "vyn/binding/exporters.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "foundation/core/exception.h"
#include "vyn/binding/context.h"
#include "vyn/compiler/declarations/compile_entry.h"

namespace vyn {

namespace {

// Function-local, so a static initialiser in another source file that registers an exporter finds
// the map already built. The lists hold plain pointers and delete nothing, so an exporter must
// outlive its place in the group.
std::map<std::string, std::vector<VynExporter*>>& registry_()
{
    static std::map<std::string, std::vector<VynExporter*>> groups;
    return groups;
}

int compile_default_(const char* text)
{
    context_ensure();
    return vynExecStr(text);
}

DeclarationCompiler g_compiler = compile_default_;

// The namespace blocks of the declaration: "namespace " + component + " { " each, " }" each.
std::string in_namespace_(const std::string& ns, const std::string& declaration)
{
    // "a::b" around D gives "namespace a { namespace b { D } }". An empty ns skips the loop and
    // leaves the declaration bare.
    std::string open, close;
    for (std::size_t at = 0; !ns.empty() && at <= ns.size();) {
        std::size_t next = ns.find("::", at);
        std::size_t end = next == std::string::npos ? ns.size() : next;
        open += "namespace " + ns.substr(at, end - at) + " { ";
        close += " }";
        if (next == std::string::npos) break;
        at = next + 2;
    }
    return open + declaration + close;
}

// A refused text throws the compiler's report; the plain failure only when no report came.
std::string compile_(const std::string& text)
{
    // Drops a report left by earlier work; otherwise a refusal without a report of its own would
    // be blamed on the old text.
    error_take();
    int result = g_compiler(text.c_str());
    std::string report = error_take();
    if (result == 0) return text;
    if (!report.empty()) script_error_throw(report);
    throw orvel::Exception("[vyncpp] vynExecStr() failed");
}

// Padding members from the running offset to the target, on the line of the previous member.
void pad_(std::string& out, std::uint32_t& offset, std::uint32_t target)
{
    // Nothing is written when the target is already reached or passed, so adjacent or overlapping
    // members get no padding.
    if (target <= offset) return;
    std::uint32_t gap = target - offset;
    // A gap divisible by 4 is filled with UInt32, another one with UInt8. From offset 4 to 12 the
    // text is " UInt32[2] inline __12;", from 4 to 7 it is " UInt8[3] inline __7;".
    if (gap % 4) {
        out += " UInt8";
        if (gap > 1) out += "[" + std::to_string(gap) + "] inline";
    } else {
        out += " UInt32";
        if (gap >= 8) out += "[" + std::to_string(gap / 4) + "] inline";
    }
    // The offset moves first because the padding member is named after the offset where it ends.
    // Those ends only grow within one class, so the padding names stay distinct.
    offset = target;
    out += " __" + std::to_string(offset) + ";";
}

// The head must end with its opening bracket. With head "extern Int f(", no arguments and address
// 4096 the result is "extern Int f(void) new 4096;".
std::string prototype_(const std::string& head, int count, const ArgDescriptor* d, const char* const* prefixes,
                       std::uint32_t address)
{
    std::string out = head;
    for (int i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += TypeName(d[i], prefixes ? prefixes[i] : nullptr).parameter_text();
    }
    out += count ? ") new " : "void) new ";
    return out + std::to_string(address) + ";";
}

std::string result_(const ArgDescriptor* d, int count, const char* const* prefixes)
{
    // The result's descriptor follows the arguments, so index count is read and the array needs
    // count + 1 entries even for a routine without arguments.
    return TypeName(d[count], prefixes ? prefixes[count] : nullptr).result_text();
}

// Keeps the list ascending by offset, which the running offset in declare_class() depends on.
// Because the search stops at an equal offset, the later of two items with the same offset goes in
// front.
template <class T>
void insert_by_offset_(std::vector<T>& list, T item)
{
    auto at = std::find_if(list.begin(), list.end(), [&](const T& e) { return e.offset >= item.offset; });
    list.insert(at, std::move(item));
}

}  // namespace

// The strict comparison keeps exporters of equal priority in registration order. The returned
// number is not the exporter's position: one inserted at the front of two others still gets 2.
// priority() is asked again at later insertions, so its answer must stay constant.
int register_exporter(const char* group, VynExporter* exporter)
{
    std::vector<VynExporter*>& list = registry_()[group];
    std::int32_t p = exporter->priority();
    auto at = std::find_if(list.begin(), list.end(), [&](VynExporter* e) { return e->priority() > p; });
    list.insert(at, exporter);
    return static_cast<int>(list.size()) - 1;
}

void run_exporters(const char* group)
{
    auto found = registry_().find(group);
    if (found == registry_().end()) return;
    // All types of the group are declared before the first function, so a function may name a type
    // from an exporter that runs later. Neither pass may register into or forget this group, since
    // that would invalidate the iterators in use.
    for (VynExporter* e : found->second) e->declare_types();
    for (VynExporter* e : found->second) e->declare_functions();
}

void exporters_forget(const char* group) { registry_().erase(group); }

// Returns the previous compiler so that the caller can put it back. A null argument selects the
// default, which keeps g_compiler callable at all times.
DeclarationCompiler set_declaration_compiler(DeclarationCompiler compiler)
{
    DeclarationCompiler old = g_compiler;
    g_compiler = compiler ? compiler : compile_default_;
    return old;
}

void ClassDeclaration::add_base(const char* native, std::uint32_t bytes, std::uint32_t offset)
{
    if (!details) details = std::make_unique<Details>();
    insert_by_offset_(details->bases, Base{native, bytes, offset});
}

void ClassDeclaration::add_field(const char* name, std::uint32_t bytes, std::uint32_t offset, const ArgDescriptor& t,
                                 const char* prefix)
{
    if (!details) details = std::make_unique<Details>();
    Field f{name, bytes, offset, t, t.type ? t.type : "", prefix ? prefix : ""};
    // The type's text has been copied into type_text, so the caller's pointer is cleared instead
    // of being kept beyond the call. declare_class() points a copy of the descriptor at the stored
    // text again.
    f.type.type = nullptr;
    insert_by_offset_(details->fields, std::move(f));
}

void ClassDeclaration::add_property(const char* name, std::uint32_t getter, std::uint32_t setter,
                                    const ArgDescriptor& t, const char* prefix)
{
    if (!details) details = std::make_unique<Details>();
    Property p{name, getter, setter, t, t.type ? t.type : "", prefix ? prefix : ""};
    p.type.type = nullptr;
    // Properties keep the order of adding; they become methods and take no room in the layout.
    details->properties.push_back(std::move(p));
}

// Writes the layout with a running offset, compiles it, then exports the properties as methods.
// For "class game::Unit" of 16 bytes with a 4-byte Int hp at offset 4, the body gets " UInt32
// __4;", then "Int hp;", then " UInt32[2] inline __16;", all inside namespace game.
std::string declare_class(const ClassDeclaration& cls)
{
    TypeName name(cls.type.c_str());
    std::string out = "extern class " + name.script_name();
    std::uint32_t offset = 0;
    if (cls.details && !cls.details->bases.empty()) {
        const char* separator = " : ";
        for (const ClassDeclaration::Base& b : cls.details->bases) {
            out += separator + TypeName(b.type.c_str()).argument_form();
            separator = ", ";
            // Base sizes are summed to find where the class's own members begin; a base's offset
            // serves only to sort the list.
            offset += b.size;
        }
    }
    out += " {";
    if (cls.details) {
        for (const ClassDeclaration::Field& f : cls.details->fields) {
            pad_(out, offset, f.offset);
            ArgDescriptor d = f.type;
            d.type = f.type_text.c_str();
            // argument_form() does not refuse a class held by value, as parameter_text() would, so
            // such a field can be declared.
            out += "\n  " + TypeName(d, f.prefix.empty() ? nullptr : f.prefix.c_str()).argument_form() + " " + f.name + ";";
            offset += f.size;
        }
    }
    // Fills the tail up to the native size, so that the script class covers bytes no declared
    // field accounts for.
    pad_(out, offset, cls.size);
    out += " };";
    std::string text = compile_(in_namespace_(name.namespace_part(), out));
    // Reached only when the compiler accepted the class, as a refusal throws above. From here on,
    // names qualified by this class treat it as a class and not as a namespace.
    known_class_add(cls.type.c_str());
    if (cls.details) {
        for (const ClassDeclaration::Property& p : cls.details->properties) {
            ArgDescriptor d = p.type;
            d.type = p.type_text.c_str();
            const char* pre = p.prefix.empty() ? nullptr : p.prefix.c_str();
            // The getter has no arguments, so its single descriptor is the result. The setter
            // below takes the value and returns void; both methods carry the property's own name.
            ArgDescriptor getter[1] = {d};
            const char* getter_prefix[1] = {pre};
            export_method(p.getter, p.name.c_str(), cls.type.c_str(), 0, getter, getter_prefix);
            ArgDescriptor setter[2] = {d, {"void", 0, 0, 0, 0, 0}};
            const char* setter_prefix[2] = {pre, nullptr};
            export_method(p.setter, p.name.c_str(), cls.type.c_str(), 1, setter, setter_prefix);
        }
    }
    return text;
}

// Copies the item but not its name text, so the name must stay valid until declare() has run.
void EnumDeclaration::add(const EnumItem& item)
{
    if (!items) items = std::make_unique<std::vector<EnumItem>>();
    items->push_back(item);
}

void EnumDeclaration::declare() const
{
    declare_enum(type.c_str(), items ? static_cast<int>(items->size()) : 0, items ? items->data() : nullptr);
}

std::string declare_enum(const char* native, int count, const EnumItem* items)
{
    TypeName name(native);
    // Enumerators take the enclosing class path as a prefix. With game::Unit known, "enum
    // game::Unit::State" becomes enum Unit_State in namespace game, and its item Idle becomes
    // Unit_Idle.
    std::string path = name.class_path();
    for (std::size_t at; (at = path.find("::")) != std::string::npos;) path.replace(at, 2, "_");
    if (!path.empty()) path += '_';
    std::string out = "enum " + name.script_name() + " {";
    for (int i = 0; i < count; ++i) {
        if (i) out += ",";
        out += "\n  " + path + items[i].name + " = " + std::to_string(items[i].value);
    }
    out += " };";
    return compile_(in_namespace_(name.namespace_part(), out));
}

std::string float_text(float value)
{
    char text[32];
    // Whole values come out without a decimal point (2.0 as "2") and large ones with an exponent
    // (1000000 as "1e+06").
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string declare_constant(float value, const char* native_type, const char* name)
{
    // The constant's name is parsed like a type name, so a constant inside a known class gets the
    // class path as a prefix.
    TypeName constant(name);
    std::string out = "const " + constant.script_name() + " : " + TypeName(native_type).argument_form() + " = " +
                      float_text(value) + ";";
    return compile_(in_namespace_(constant.namespace_part(), out));
}

std::string export_function(std::uint32_t address, const char* name, int count, const ArgDescriptor* d,
                            const char* const* prefixes)
{
    std::string qualified = name;
    // Everything before the last "::" is taken as namespace, without asking for known classes:
    // "a::b::f" is f in namespace a::b.
    std::size_t cut = qualified.rfind("::");
    std::string ns = cut == std::string::npos ? "" : qualified.substr(0, cut);
    std::string own = cut == std::string::npos ? qualified : qualified.substr(cut + 2);
    std::string head = "extern " + result_(d, count, prefixes) + " " + own + "(";
    return compile_(in_namespace_(ns, prototype_(head, count, d, prefixes, address)));
}

std::string export_method(std::uint32_t address, const char* method, const char* native_class, int count,
                          const ArgDescriptor* d, const char* const* prefixes)
{
    TypeName cls(native_class);
    std::string head = "extern " + result_(d, count, prefixes) + " " + cls.script_name() + "::" + method + "(";
    return compile_(in_namespace_(cls.namespace_part(), prototype_(head, count, d, prefixes, address)));
}

// A constructor has no result entry; only the first count descriptors are read.
std::string export_ctor(std::uint32_t address, const char* native_class, int count, const ArgDescriptor* d,
                        const char* const* prefixes)
{
    TypeName cls(native_class);
    std::string head = "extern " + cls.script_name() + "::ctor(";
    return compile_(in_namespace_(cls.namespace_part(), prototype_(head, count, d, prefixes, address)));
}

std::string export_dtor(std::uint32_t address, const char* native_class)
{
    TypeName cls(native_class);
    std::string head = "extern " + cls.script_name() + "::dtor(";
    // With a count of 0 neither array is touched, which is why both may be null.
    return compile_(in_namespace_(cls.namespace_part(), prototype_(head, 0, nullptr, nullptr, address)));
}

}  // namespace vyn
