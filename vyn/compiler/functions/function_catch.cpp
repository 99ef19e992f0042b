// Top-level catch functions: the runtime offers each error to one of them. The newest typed for
// the error's kind takes it (a String or CString parameter: text errors, that is every report;
// another type: error values of that type); without one, the oldest untyped one does.
#include <vector>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/value_routines.h"

namespace vyn {

namespace {

constexpr int kRepeatsTaken = 8;

std::vector<FunctionRecord*>& handlers_()
{
    static std::vector<FunctionRecord*> list;
    return list;
}

// No parameter, or one without a type or of the universal type.
bool untyped_(const FunctionRecord* d)
{
    const ParameterRecord* p = d->parameters;
    if (!p) return true;
    std::uint32_t k = type_kind(type_record(p->type));
    return k == KIND_UNIV || k == KIND_UNDEF;
}

bool typed_for_(const FunctionRecord* d, int kind)
{
    const ParameterRecord* p = d->parameters;
    if (!p || untyped_(d)) return false;
    std::uint32_t k = type_kind(type_record(p->type));
    if (kind == ERROR_KIND_TEXT) return k == KIND_STRING || k == KIND_CSTRING;
    return p->type == static_cast<std::uint32_t>(kind);
}

// The function that takes an error of the kind, or none.
FunctionRecord* chosen_(const std::vector<FunctionRecord*>& list, int kind)
{
    for (auto i = list.rbegin(); i != list.rend(); ++i)
        if ((*i)->code && typed_for_(*i, kind)) return *i;
    for (FunctionRecord* d : list)
        if (d->code && untyped_(d)) return d;
    return nullptr;
}

int dispatch_(int kind, std::uint32_t value)
{
    // A handler's own errors are reported, never offered to it again.
    static bool busy = false;
    if (busy) return -4;
    std::vector<FunctionRecord*>& list = handlers_();
    // An error of running script code is reported from inside the machine's error route, where
    // no script may run: the handler that takes it runs once the run has unwound.
    if (vyn_entry_level) return chosen_(list, kind) ? VYN_CATCH_LATER : -4;
    // Errors taken again and again where the reading does not move on would never end: after a
    // few the report is made as without a handler. A run's error ended that run.
    static const char* last_place = nullptr;
    static int repeats = 0;
    const char* place = cctx().pos.current;
    repeats = place == last_place && !error_state().offer_later ? repeats + 1 : 0;
    last_place = place;
    if (repeats >= kRepeatsTaken) return -4;
    struct Busy {
        Busy() { busy = true; }
        ~Busy() { busy = false; }
    } guard;
    if (FunctionRecord* d = chosen_(list, kind)) {
        if (d->parameters) {
            std::uint32_t k = type_kind(type_record(d->parameters->type));
            if (kind == ERROR_KIND_TEXT && k == KIND_STRING) {
                const char* text = reinterpret_cast<const char*>(value);
                int n = 0;
                while (text[n]) ++n;
                value = string_make(text, n);
            }
            push_cell(value);
        }
        int result = run_word(d->code);
        if (result) return result;
        bool answers = d->result_count == 1 && d->results && type_kind(type_record(d->results->type)) != KIND_VOID;
        return answers ? static_cast<int>(pop_cell()) : 0;
    }
    return -4;
}

}  // namespace

void catch_function_register(FunctionRecord* d)
{
    handlers_().push_back(d);
    set_catch_function(&dispatch_);
}

void catch_functions_reset()
{
    handlers_().clear();
    CatchFunction old = set_catch_function(nullptr);
    if (old != &dispatch_) set_catch_function(old);
}

}  // namespace vyn
