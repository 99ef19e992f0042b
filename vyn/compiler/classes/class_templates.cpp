// Class templates: the captured text of `template <...> class Name ...` and its instances, one
// class per list of template arguments, named by the template's instance name.
#include <cstring>
#include <string>

#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

enum : int { TK_LESS = 6 };
enum : std::uint32_t { IDENT_TEMPLATE = 0x4000 };

// A captured class template: its text (formals marked as the macro reader marks them), the
// number of its formals and the namespace record it was declared in. The identifier's data points
// at it.
struct ClassTemplate {
    char*         text;
    int           formals;
    std::uint32_t ns;
};

const ClassTemplate* template_of_(const IdentRecord* r)
{
    if (!r || r->kind != TK_TY_ID || !(r->flags & IDENT_TEMPLATE) || ident_meaning(const_cast<IdentRecord*>(r))) return nullptr;
    return reinterpret_cast<const ClassTemplate*>(r->value);
}

// The text with every formal marker replaced by its argument.
std::string expand_(const char* text, char* const* arguments, int count)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == CH_PASTE) continue;
        if (*p == CH_MARKER && p[1]) {
            int index = static_cast<unsigned char>(*++p) - 2;
            if (index >= 0 && index < count && arguments[index]) out += arguments[index];
            continue;
        }
        out += *p;
    }
    return out;
}

}  // namespace

bool class_template_named(const IdentRecord* name) { return template_of_(name) != nullptr; }

void class_template_capture(IdentRecord* name, std::uint32_t ns)
{
    const TemplateFormals& t = template_formals();
    if (!(t.flags & TEMPLATE_CAPTURED) || t.handle < 0) {
        vyn_raise(-151);
        return;
    }
    MacroFormals formals{};
    for (int i = 0; i < t.handle && i < MACRO_FORMALS_MAX; ++i) formals.names[i] = t.names[i];
    // The bases before the body are kept as written; the body's formals are marked.
    std::string bases;
    for (int ch = peek_char(); ch != '{' && ch != ';' && !lex_at_end(ch) && ch != CH_END; ch = peek_char()) {
        bases += static_cast<char>(ch);
        advance_char();
    }
    char* text = macro_body_read(nullptr, MACRO_TEMPLATE, name->name, bases.c_str(), formals, t.handle);
    auto* record = static_cast<ClassTemplate*>(mem_alloc_zero(sizeof(ClassTemplate)));
    record->text = text;
    record->formals = t.handle;
    record->ns = ns;
    if (name->kind == TK_UNDEF_ID) name->flags &= ~IDENT_UNKNOWN_WORD;
    name->kind = TK_TY_ID;
    name->flags |= std::uint32_t(IDENT_TYPE_FLAGS) | std::uint32_t(IDENT_TEMPLATE);
    ident_meaning(name) = 0;
    ident_data(name) = reinterpret_cast<std::uint32_t>(record);
    // N::Name names it; outside N it is hidden as N's classes are.
    if (ns) {
        namespace_add_ident(nullptr, name);
        name->owner = ns;
    }
    next_token();
}

/*
================
class_template_instance

At '<' after the template's name. The instance's class is compiled from the template's text the
first time (a nested compilation of "class NAME text;"), then found by its name.
================
*/
IdentRecord* class_template_instance(IdentRecord* name, bool make)
{
    CompilerContext& c = cctx();
    const ClassTemplate* t = template_of_(name);
    if (!t) return nullptr;
    if (c.token.kind != TK_LESS) {
        vyn_fail(-152, name->name);
        return nullptr;
    }
    char* arguments[TEMPLATE_ARGUMENTS_MAX] = {};
    int count = macro_args_read(MACRO_TEMPLATE, arguments, static_cast<int>(TEMPLATE_ARGUMENTS_MAX));
    if (count > int(TEMPLATE_ARGUMENTS_MAX)) count = int(TEMPLATE_ARGUMENTS_MAX);
    const char* instance = template_instance_name(name->name, count, arguments);
    IdentRecord* r = nullptr;
    {
        // The instance is compiled and found in the template's namespace, whichever namespace asks.
        NamespaceVisit visit(t->ns);
        r = ident_lookup(instance, TK_TY_ID);
        bool known = r && r->kind == TK_TY_ID && type_record(ident_meaning(r));
        if (!known && !make) {
            vyn_error("template %'s has no class with specified parameters", name->name);
        } else if (!known) {
            if (count != t->formals)
                vyn_error("incorrect number of template arguments, is %d, must be %d", count, t->formals);
            std::string text = std::string("class ") + instance + " " + expand_(t->text, arguments, count) + ";";
            text_compile_apart(text.c_str());
            r = ident_lookup(instance, TK_TY_ID);
        }
    }
    for (int i = 0; i < count; ++i)
        if (arguments[i]) mem_free(arguments[i]);
    bool made = r && r->kind == TK_TY_ID && type_record(ident_meaning(r));
    // A recording holds the instance in place of the name and '<': the arguments were no tokens.
    if (made) token_recorded_instance(r);
    next_token();
    return made ? r : nullptr;
}

}  // namespace vyn
