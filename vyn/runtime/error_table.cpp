/*
 * Turns an error code and its argument words into a printf-style format and the four words that go
 * with it. error_text asks error_row first, which walks the constant table; a code without a row
 * goes on to a switch that picks a wording from the arguments or the class given. Nothing is
 * formatted here: the conversions are still in the text handed back.
 */
#include "vyn/runtime/error_table.h"

#include <cstdlib>

namespace vyn {

namespace {

// Searched in order.
const ErrorRow kRows[] = {
    {-139, "incorrect type %'T of aggregate, must be Class, List, or Array", 1},
    {-125, "'case' after 'default' not allowed", 0},
    {-157, "'case' without 'switch'", 0},
    {-150, "all variables in class declaration must be defined before methods", 0},
    {-153, "'class' used twice", 0},
    {-145, "unknown number of arguments in call of function %'s\n(can't process default values at compile time)", 1},
    {-128, "word %'s is already defined", 1},
    {-108, "dictionary overflow", 0},
    {-71, "division by zero", 0},
    {-123, "'else' without 'if'", 0},
    {-155, "end of file in open comment", 0},
    {-156, "end of file in open quotes", 0},
    {-111, "too few args in call of that function", 0},
    {-148, "incorrect number of arguments in call of function %'M: is %d, must be %d", 3},
    {-149, "type of argument %d in call of function %'M: is %'T, must be %'T", 4},
    {-109, "undefined word %'s (unresolved forward reference)", 1},
    {-21, "unexpected end of file", 0},
    {-120, "label %'s not found", 1},
    {-119, "unexpected ':'", 0},
    {-121, "unexpected ','", 0},
    {-136, "unexpected ')'", 0},
    {-134, "unexpected ']'", 0},
    {-116, "unexpected '}'", 0},
    {-144, "missing argument in call of function %'s", 1},
    {-113, "expected '='", 0},
    {-114, "expected '{'", 0},
    {-159, "expected '['", 0},
    {-112, "expected '('", 0},
    {-115, "expected '}'", 0},
    {-129, "expected ']'", 0},
    {-133, "expected ')'", 0},
    {-154, "expected ';'", 0},
    {-151, "expected '<'", 0},
    {-127, "expected '::'", 0},
    {-118, "expected ','", 0},
    {-124, "expected ':'", 0},
    {-137, "expected identifier, found %'s", 1},
    {-135, "expected '#endif'", 0},
    {-117, "before ':' expected label", 0},
    {-2, "no memory", 0},
    {-69, "NULL pointer", 0},
    {-141, "output file is NULL", 0},
    {-142, "input file is NULL", 0},
    {-143, "cannot read to NULL object", 0},
    {-138, "illegal operand", 0},
    {-147, "can't process 'Rest' args with ambiguous forward function %'s", 1},
    {-146, "can't process 'Rest' args for function %'s (unknown number of arguments)", 1},
    {-253, "stack empty", 0},
    {-254, "data stack overflow", 0},
    {-126, "data stack undefined", 0},
    {-102, "suspended task stack overflow", 0},
    {-152, "arguments of template %'s not specified", 1},
    {-140, "expression is too complex, use local variables", 0},
    {-122, "incorrect usage of word %'s", 1},
    {-158, "incorrect usage of reserved identifier %'s", 1},
    {-249, "access violation", 0},
};

// Argument words are 32 bits wide, so pointers must have that size too. Only the address is kept:
// the text has to outlive the ErrorText.
std::uint32_t word_(const char* text) { return reinterpret_cast<std::uint32_t>(text); }

}  // namespace

const ErrorRow* error_row(int code)
{
    // The first match wins, so a second row with the same code would never be reached.
    for (const ErrorRow& row : kRows)
        if (row.code == code) return &row;
    return nullptr;
}

ErrorText error_text(int code, const std::uint32_t* args, const char* class_name, std::uint32_t class_record)
{
    // All four words are read whatever the code. The default text remains for a code that neither
    // the table nor the switch knows.
    ErrorText t{"unknown error", {args[0], args[1], args[2], args[3]}};
    // A row ends the work here, so giving one of the codes below a row in kRows would cut off its
    // case.
    if (const ErrorRow* row = error_row(code)) {
        t.format = row->format;
        return t;
    }
    switch (code) {
    case -131:
        t.format = args[0] ? "expected name of type, found '%s'" : "expected name of type";
        break;
    case -130:
        t.format = args[0] ? "expected name of class, found '%s'" : "expected name of class";
        break;
    case -110: {
        // The argument is a byte difference of the return data stack.
        std::int32_t bytes = static_cast<std::int32_t>(args[0]);
        // Four bytes make a cell: 8 gives "2 elements more", -4 gives "1 element less".
        std::int32_t cells = std::abs(bytes) / 4;
        t.format = "return data stack has %d %s %s than declared.";
        t.args[0] = static_cast<std::uint32_t>(cells);
        t.args[1] = word_(cells == 1 ? "element" : "elements");
        t.args[2] = word_(bytes < 4 ? "less" : "more");
        break;
    }
    case -16:
        // The first argument is itself a code: -17 has its own text, another value is shown as the
        // number.
        t.format = static_cast<std::int32_t>(args[0]) == -17 ? "file not found" : "I/O error %d";
        break;
    case -4:
        // args[0] stays the unknown name. args[1] must suit the conversion chosen: the class
        // record for %'T, the address of the class name for %'s.
        if (class_record) {
            t.format = "unknown member %'s in class %'T";
            t.args[1] = class_record;
        } else if (class_name) {
            t.format = "unknown member %'s in class %'s";
            t.args[1] = word_(class_name);
        } else {
            t.format = "unknown word %'s";
        }
        break;
    }
    return t;
}

}  // namespace vyn
