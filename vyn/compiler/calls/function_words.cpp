// Function words: identifiers whose meaning is a chain of definitions (function records).
#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

// The runtime's printing words: void NAME(const char*, ...).
const char* const kPrintWords[] = {"printf", "dos_printf", "log_printf", "sys_printf", "dbg_printf", "deb_printf"};
constexpr int kPrintWordCount = sizeof kPrintWords / sizeof *kPrintWords;

// The function record and its parameter records lie in one block and point at each other, so a
// PrintDefinition must stay at the address where it was filled in.
struct PrintDefinition {
    FunctionRecord  function;
    ParameterRecord format;
    ParameterRecord rest;
    ParameterRecord result;
};

}  // namespace

// Gives the head of the overload chain. Null stands for a null word, another kind of word, or a
// word whose data is still 0.
FunctionRecord* function_definitions(const IdentRecord* word)
{
    if (!word || word->kind != TK_FNC_ID || !(word->flags & IDENT_HAS_DESCRIPTOR)) return nullptr;
    return reinterpret_cast<FunctionRecord*>(word->data);
}

// A word without definitions passes for every namespace. False therefore means that definitions
// exist and none of them is owned by ns.
bool function_word_in_namespace(const IdentRecord* word, std::uint32_t ns)
{
    const FunctionRecord* f = function_definitions(word);
    if (!f) return true;
    for (; f; f = f->overload)
        if (f->owner == ns) return true;
    return false;
}

int parameter_count(const FunctionRecord* f)
{
    int n = 0;
    // Stops at 256 even if the list loops. The rest parameter counts as one, so each print word
    // has two parameters.
    for (const ParameterRecord* p = f ? f->parameters : nullptr; p && n < 256; p = p->next) ++n;
    return n;
}

// Returns null, changing nothing, if the name already belongs to an identifier of another kind.
// The definition must not be in the chain yet: with its overload cleared, the walk would end at it
// and link it to itself.
IdentRecord* function_define(const char* name, FunctionRecord* definition)
{
    const char* key = name_intern(name);
    IdentRecord* word = ident_lookup(key, TK_FNC_ID);
    if (!word) {
        if (ident_lookup(key)) return nullptr;
        word = ident_make(key, TK_FNC_ID, IDENT_HAS_DESCRIPTOR);
        word->data = 0;
    }
    word->flags |= IDENT_HAS_DESCRIPTOR;
    definition->overload = nullptr;
    if (!definition->name) definition->name = key;
    // The word's data serves as the first link, so an empty chain and a filled one are extended by
    // the same loop, and older definitions stay in front.
    FunctionRecord** link = reinterpret_cast<FunctionRecord**>(&word->data);
    while (*link) link = &(*link)->overload;
    *link = definition;
    return word;
}

bool str_printf_builtin()
{
    const WordRecord* w = word_lookup("str_printf");
    // The data is followed as a record address only above 0x100000.
    if (!w || !(w->flags & WORD_FUNCTION) || w->data <= 0x100000) return false;
    return reinterpret_cast<const FunctionRecord*>(w->data)->flags & FUNC_EXTERN;
}

void print_functions_declare()
{
    std::uint32_t format = reinterpret_cast<std::uint32_t>(builtin_pointer(KIND_CHAR));
    // "str_printf" formats into a new String.
    for (int i = 0; i <= kPrintWordCount; ++i) {
        // In the script heap, where the message printers accept records.
        PrintDefinition& d = *static_cast<PrintDefinition*>(mem_alloc_zero(sizeof(PrintDefinition)));
        d.format = {&d.rest, ELEM_CONST, format, nullptr};
        d.rest = {nullptr, PARAM_REST, builtin_type_address(KIND_UNIV), nullptr};
        d.function.kind = KIND_FNC_PTR;
        d.function.size = 4;
        d.function.flags = std::uint32_t(FUNC_EXTERN) | std::uint32_t(FN_ELLIPSIS);
        d.function.parameters = &d.format;
        // The six print words take passes 0 to 5. Pass 6 is str_printf, the one definition with a
        // result; the others keep the zeroes of their block.
        if (i == kPrintWordCount) {
            d.result = {nullptr, 0, builtin_type_address(KIND_STRING), nullptr};
            d.function.results = &d.result;
            d.function.result_count = 1;
        }
        function_define(i < kPrintWordCount ? kPrintWords[i] : "str_printf", &d.function);
    }
}

}  // namespace vyn
