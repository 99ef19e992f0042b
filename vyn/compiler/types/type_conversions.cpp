/*
 * Answers how a value of one type may be passed, converted, stored or combined as another. Types
 * are reduced to kinds by kind_of_, and the pair of kinds selects an entry of the conversion
 * table; what kinds cannot tell, such as class derivation, qualified copies and function
 * signatures, comes from the type records and takes precedence over the entry. conversion_word,
 * store_word and operation_kind report a refusal themselves, while argument_compatibility only
 * returns flags, which lets overload_score try candidates without raising errors.
 */
#include "vyn/compiler/types/type_conversions.h"

#include <cstring>
#include <string>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/types/conversion_table.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

constexpr std::uint32_t kWarnImplicit = 0x200;
constexpr int kMaxTemplateArguments = 32;

std::uint32_t kind_of_(std::uint32_t type)
{
    // A kind at or past CONVERSION_IO_COLUMN is folded to KIND_UNDEF, so table lookups with the
    // result stay below that column.
    std::uint32_t k = type_kind(type_record(type));
    return k < std::uint32_t(CONVERSION_IO_COLUMN) ? k : std::uint32_t(KIND_UNDEF);
}

bool flagged_(std::uint32_t type, std::uint32_t flag)
{
    const TypeRecord* t = type_record(type);
    return t && (t->flags & flag);
}

// The range test depends on the order of the kind constants: a kind inserted between KIND_CSTRING
// and KIND_TYPE_ARRAY would count as a string or array too.
bool string_or_array_(std::uint32_t k) { return (k >= KIND_CSTRING && k <= KIND_TYPE_ARRAY) || k == KIND_SET || k == KIND_BITSET; }

bool is_object_(std::uint32_t type) { return flagged_(type, TYPE_OBJECT) && kind_of_(type) != KIND_CSTRING; }

// Whether a function fits a function type: the same parameter and result types in order (a
// method's object not counted). The basic FncPtr and MethPtr types declare none: any fits.
bool signature_fits_(std::uint32_t type, std::uint32_t function)
{
    if (!flagged_(type, TYPE_FUNCTION | TYPE_METHOD) || type == builtin_type_address(KIND_FNC_PTR) ||
        type == builtin_type_address(KIND_METH_PTR))
        return true;
    const auto* want = reinterpret_cast<const FunctionRecord*>(type_record(type));
    const auto* have = reinterpret_cast<const FunctionRecord*>(type_record(function));
    auto same_list = [](const ParameterRecord* a, const ParameterRecord* b) {
        if (parameter_is_this(a)) a = a->next;
        if (parameter_is_this(b)) b = b->next;
        int n = 0;
        for (; a && b && n < 256; a = a->next, b = b->next, ++n)
            if (!same_type(a->type, b->type)) return false;
        // Both lists must end together. This also refuses lists that still have entries after the
        // 256 compared ones.
        return !a && !b;
    };
    return want && have && same_list(want->parameters, have->parameters) && same_list(want->results, have->results);
}

const char* name_or_(std::uint32_t type, const char* none)
{
    const TypeRecord* t = type_record(type);
    return t && t->name ? t->name : none;
}

// The root class: the class Any of the built-in types, which has no bases.
bool root_class_(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    return t && type_kind(t) == KIND_CLASS && !t->bases && t->name && std::strcmp(t->name, "Any") == 0;
}

const char* kind_name_(int kind)
{
    const BasicTypeEntry* e = basic_type_entry(kind);
    return e ? e->name : "";
}

void count_(MatchCounters* c, std::uint32_t flags)
{
    // Callers that only want the flags pass no counters. One result can raise several counters,
    // since its flags are tested independently.
    if (!c) return;
    if (flags & COMPAT_SAME_SIZE) ++c->same_size;
    if (flags & COMPAT_COMPATIBLE) ++c->compatible;
    if (flags & COMPAT_CONVERSION) ++c->conversions;
    if (flags & COMPAT_UNTYPED) ++c->untyped;
}

// "... in %'M" inside a function.
void conversion_report_(bool warning, const char* from, const char* to)
{
    std::uint32_t function = compiler_services().current_function();
    if (warning) {
        if (function) vyn_warning("implicit type convertion from '%s' to '%s' in %'M", from, to, function);
        else vyn_warning("implicit type convertion from '%s' to '%s'", from, to);
    } else {
        if (function) vyn_error("cannot convert type from '%s' to '%s' in %'M", from, to, function);
        else vyn_error("cannot convert type from '%s' to '%s'", from, to);
    }
}

constexpr int kMaxDepth = 64;

// Whether a is b or one of its qualified copies (through the copies' origins).
bool copy_of_(std::uint32_t a, std::uint32_t b)
{
    const TypeRecord* t = type_record(a);
    for (int n = 0; t && n < kMaxDepth; ++n) {
        // The record itself is tested before its origin, so a type counts as a copy of itself. The
        // origin is followed only under TYPE_DERIVED.
        if (reinterpret_cast<std::uint32_t>(t) == b) return true;
        if (!(t->flags & TYPE_DERIVED)) break;
        t = type_record(t->origin);
    }
    return false;
}

const TypeRecord* derives_(std::uint32_t base, std::uint32_t type, int depth, ClassesSeen& seen)
{
    const TypeRecord* t = type_record(type);
    if (!t || !(t->flags & TYPE_CLASS) || depth > kMaxDepth) return nullptr;
    int n = 0;
    for (const BaseEntry* b = t->bases; b && n < 256; b = b->next, ++n) {
        // The direct match comes before the seen test, and the record returned is the one in the
        // base list, which may be a qualified copy of base rather than base itself.
        if (same_type(b->base, base)) return type_record(b->base);
        // A base reached by two paths is walked once, which also ends the walk if the bases form a
        // loop.
        if (!seen.first(b->base)) continue;
        if (const TypeRecord* found = derives_(base, b->base, depth + 1, seen)) return found;
    }
    return nullptr;
}

}  // namespace

// True when one type lies on the other's chain of origins. Two different copies of one origin are
// not the same type by this test, as neither chain contains the other.
bool same_type(std::uint32_t a, std::uint32_t b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    return copy_of_(a, b) || copy_of_(b, a);
}

// The search starts at the bases, so a type is not reported as deriving from itself; callers that
// accept equality test same_type as well.
const TypeRecord* derives_from(std::uint32_t base, std::uint32_t type)
{
    ClassesSeen seen;
    seen.first(type);
    return derives_(base, type, 0, seen);
}

bool number_kind(int kind)
{
    return (kind >= int(KIND_BIT) && kind <= int(KIND_ENUM)) || kind == KIND_FLOAT || kind == KIND_DOUBLE;
}

std::uint32_t argument_compatibility(MatchCounters* counters, std::uint32_t parameter, std::uint32_t argument,
                                     std::uint32_t argument_bits, std::uint32_t parameter_bits)
{
    std::uint32_t flags = COMPAT_EXACT;
    std::uint32_t p = kind_of_(parameter), a = kind_of_(argument);
    if (same_type(parameter, argument)) {
        flags = COMPAT_EXACT;
    } else {
        // The table's answer stands unless a branch below replaces it. A function pointer
        // parameter, for example, keeps it only for a KIND_UNIV or KIND_PTR argument.
        flags = conversion_entry(p, a).compatibility;
        bool any = flagged_(parameter, TYPE_MATCHES_ANY) || flagged_(argument, TYPE_MATCHES_ANY);
        if (string_or_array_(p) && string_or_array_(a) && any) {
            flags = COMPAT_COMPATIBLE;
        } else if (p == KIND_FNC_PTR || p == KIND_METH_PTR) {
            // Another function pointer matches once its signature has been compared.
            if (a == p && signature_fits_(parameter, argument)) flags = COMPAT_COMPATIBLE;
            else if (a != KIND_UNIV && a != KIND_PTR) flags = COMPAT_INCOMPATIBLE;
        } else if (p == KIND_CLASS && (a == KIND_CLASS || string_or_array_(a) || a == KIND_TABLE)) {
            // The argument must derive from the parameter: a derived class fits where its base is
            // expected, but a base does not fit where the derived class is.
            flags = any || derives_from(parameter, argument) ? COMPAT_COMPATIBLE : COMPAT_INCOMPATIBLE;
        }
    }
    if (parameter_bits & ELEM_RAW) {
        // A raw parameter refuses an object that is not raw, even one of the same type, unless
        // either side is KIND_UNIV.
        if (is_object_(argument) && !(argument_bits & ELEM_RAW) && p != KIND_UNIV && a != KIND_UNIV) flags = COMPAT_INCOMPATIBLE;
    } else if (argument_bits & ELEM_RAW) {
        if (counters) ++counters->raw;
        // Added to the flags rather than replacing them, so an incompatible pair stays
        // incompatible. For equal types the pair gets 1 in raw and 1 in conversions, which
        // overload_score weighs as 1 + 3 = 4 before averaging.
        flags |= COMPAT_CONVERSION;
    }
    // A const difference in either direction is only counted. It leaves the flags alone, so it can
    // rank a candidate lower but not refuse it.
    if (counters && ((argument_bits ^ parameter_bits) & ELEM_CONST)) ++counters->const_mismatches;
    count_(counters, flags);
    return flags;
}

std::uint32_t conversion_word(std::uint32_t target, std::uint32_t source, std::uint32_t mode, bool converted)
{
    if (converted) return 1;
    std::uint32_t t = kind_of_(target), s = source ? kind_of_(source) : std::uint32_t(KIND_UNDEF);
    std::uint32_t target_flags = type_record(target) ? type_record(target)->flags : 0;
    // Types flagged as functions or methods use the pointer kinds whatever kind their record has,
    // so the table and the pointer exceptions below treat them alike.
    if (target_flags & TYPE_FUNCTION) t = KIND_FNC_PTR;
    else if (target_flags & TYPE_METHOD) t = KIND_METH_PTR;
    const ConversionEntry& e = conversion_entry(t, s);
    bool alternate = mode & CONVERT_ALTERNATE;
    std::uint32_t word = alternate ? e.alternate : e.conversion;
    bool implicit = !alternate && (e.flags & CONVERSION_IMPLICIT);
    if (word == 0 || implicit) {
        bool pointer_target = t == KIND_PTR || t == KIND_FNC_PTR || t == KIND_METH_PTR;
        bool int_kind = s == KIND_INT32 || s == KIND_UINT32;
        // These pointer exceptions come before the reports, so they return 1 without an error or
        // warning. A plain pointer becomes a function pointer in every mode, integers and pointers
        // mix only under CONVERT_INT_POINTER.
        if (s == KIND_PTR && (t == KIND_FNC_PTR || t == KIND_METH_PTR)) return 1;
        if ((mode & CONVERT_INT_POINTER) && ((pointer_target && int_kind) ||
                                             ((t == KIND_INT32 || t == KIND_UINT32) && (s == KIND_PTR || s == KIND_FNC_PTR || s == KIND_METH_PTR))))
            return 1;
        const char* from = source ? name_or_(source, "None") : "None";
        const char* to = name_or_(target, kind_name_(int(t)));
        if (!implicit) {
            conversion_report_(false, from, to);
            return 0;
        }
        if (cctx().pragmas.warn & kWarnImplicit) conversion_report_(true, from, to);
        // An implicit entry without a word is still allowed, and 1 tells the caller that nothing
        // has to be converted.
        if (!word) word = 1;
    }
    if (word == 3 || word == 4) {
        // Table words 3 and 4 are not returned as such: they become 76 and 77 under
        // CONVERT_WORD_MAPPING and 1 otherwise.
        if (mode & CONVERT_WORD_MAPPING) return word == 3 ? 76 : 77;
        return 1;
    }
    return word;
}

std::uint32_t store_word(std::uint32_t target, std::uint32_t source)
{
    std::uint32_t t = kind_of_(target), s = source ? kind_of_(source) : std::uint32_t(KIND_UNDEF);
    bool related = same_type(target, source);
    if (!related) {
        bool object = is_object_(source);
        // Tested before the class rules, so an object of any class can go into the root class or a
        // plain pointer without a derivation check.
        if (object && (root_class_(target) || t == KIND_PTR)) return 50;
        if (t == KIND_CLASS && s == KIND_CLASS) {
            if (flagged_(target, TYPE_MATCHES_ANY) || flagged_(source, TYPE_MATCHES_ANY) || derives_from(target, source)) return 50;
            // Both branches refuse the assignment; the derivation test only picks the message.
            if (derives_from(source, target))
                vyn_error("assigning value of base class %'T to variable of derived class %'T is forbidden", source, target);
            else
                vyn_error("can't assign value of class %'T to variable of class %'T", source, target);
            return 0;
        }
    }
    std::uint32_t word = conversion_entry(t, s).store;
    if (!word) vyn_error("cannot assign value of type %'T to variable of type %'T", source, target);
    return word;
}

int operation_kind(int left, int right)
{
    int k = conversion_entry(left, right).operation;
    if (k == OPERATION_NONE) vyn_error("incorrect types '%s' and '%s'", kind_name_(left), kind_name_(right));
    return k;
}

// A kind pair without an I/O word gives 0 with no report. A string can be written to here, but
// file_read_word has no case for it.
std::uint32_t file_write_word(int file_kind, int value_kind)
{
    IoWords io = io_words(value_kind);
    switch (file_kind) {
    case KIND_BIN_FILE: return io.bin_write;
    case KIND_TEXT_FILE: return io.text_write;
    case KIND_STRING: return io.string_write;
    default: return 0;
    }
}

std::uint32_t file_read_word(int file_kind, int value_kind)
{
    IoWords io = io_words(value_kind);
    switch (file_kind) {
    case KIND_BIN_FILE: return io.bin_read;
    case KIND_TEXT_FILE: return io.text_read;
    default: return 0;
    }
}

const char* template_instance_name(const char* name, int count, const char* const* arguments)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    auto put = [&](const char* text) {
        // Reading bytes as unsigned keeps the shift below within 0 to 15; a negative char would
        // index outside kHex.
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
            // '&' is turned into '*' first, so both give "_2A". A literal '_' becomes "_5F" and
            // '$' becomes "_24", which keeps them apart from the escape sign and the separator.
            // "Table" with "int32" and "char*" gives "Table$int32$char_2A".
            unsigned char ch = *c == '&' ? '*' : *c;
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
                out += static_cast<char>(ch);
            } else {
                out += '_';
                out += kHex[ch >> 4];
                out += kHex[ch & 0xF];
            }
        }
    };
    put(name ? name : "");
    // A negative count means the list ends at a null entry, and 32 bounds the search for it.
    // Larger counts are cut to 32 as well.
    if (count < 0 || count > kMaxTemplateArguments) count = kMaxTemplateArguments;
    for (int i = 0; i < count && arguments && arguments[i]; ++i) {
        out += '$';
        put(arguments[i]);
    }
    return name_intern(out.c_str());
}

}  // namespace vyn
