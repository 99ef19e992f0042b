// The file operators: << writes values (and the keywords endl, hex, dec) to text and binary files
// and Strings, >> reads them from files.
#include <cstring>

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : unsigned { PRIM_BOOL_VALUE = 208 };
enum : std::uint32_t { OPS_WRITTEN = 0x4, CLASS_ANY_VALUE = 0x10000000 };

struct WriteKeyword {
    const char* name;
    unsigned    text_file, string;
};
constexpr WriteKeyword kKeywords[] = {{"endl", 144, 168}, {"hex", 142, 166}, {"dec", 143, 167}};

// The primitive of a write keyword for the file kind; 0 when the operand is none.
unsigned keyword_word_(const Operand* right, int file_kind)
{
    if (right->value_kind || !right->name) return 0;
    for (const WriteKeyword& k : kKeywords)
        if (std::strcmp(right->name, k.name) == 0) {
            if (file_kind == KIND_TEXT_FILE) return k.text_file;
            if (file_kind == KIND_STRING) return k.string;
        }
    return 0;
}

// An Any value whose class takes any value counts as Univ.
int value_kind_(const Operand* o)
{
    int kind = operand_kind(o);
    const TypeRecord* t = type_record(o->type);
    if (kind == KIND_CLASS && t && (t->flags & CLASS_ANY_VALUE)) return KIND_UNIV;
    return kind;
}

}  // namespace

Operand* file_write_routine(OperatorSlot*, Operand* left, Operand* right)
{
    // The String words take the String object and leave it for the next << of the chain.
    int file_kind = operand_kind(left);
    if (file_kind == KIND_STRING && left->kind != TK_SHL && left->word) string_variable_object(left);
    if (unsigned keyword = keyword_word_(right, file_kind)) {
        left->text = word_text_append("%s %C", left->text, keyword);
    } else {
        std::uint32_t word = file_write_word(file_kind, value_kind_(right));
        if (!word) {
            vyn_error("can't write object %'s of type '%T' to file", right->name ? right->name : right->text, operand_type(right));
            return left;
        }
        // The decimal writers take a whole cell: a signed byte or half-word is widened with its sign.
        int kind = value_kind_(right);
        bool narrow_signed = kind == KIND_INT8 || kind == KIND_INT16 || kind == KIND_CHAR;
        const char* widen = narrow_signed && file_kind != KIND_BIN_FILE ? operand_convert(kind_type(KIND_INT32), right, 1) : "";
        if (right->state & OPS_BOOL) left->text = word_text_append("%s %s %C %C", right->text, left->text, PRIM_BOOL_VALUE, word);
        else left->text = word_text_append("%s %s%s %C", left->text, right->text, widen, word);
    }
    right->state |= OPS_WRITTEN;
    right->flags |= OPF_NO_DROP;   // the result passes the right operand's flags on: one drop, the statement's
    left->kind = TK_SHL;
    return left;
}

Operand* file_read_routine(OperatorSlot*, Operand* left, Operand* right)
{
    std::uint32_t word = file_read_word(operand_kind(left), value_kind_(right));
    if (!word) {
        vyn_error("can't read object %'s of type %'T from file", right->name ? right->name : right->text, operand_type(right));
        return left;
    }
    // A function's local stands by its bare name for its value: the read takes its address.
    const char* local = local_value_address(right);
    left->text = word_text_append("%s %s %C", left->text, local ? local : right->text, word);
    right->flags |= OPF_NO_DROP;
    left->kind = TK_SHR;
    return left;
}

}  // namespace vyn
