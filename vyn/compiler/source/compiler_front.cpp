#include "vyn/compiler/source/compiler_front.h"

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/runtime/name_tables.h"

namespace vyn {

void compiler_front_start()
{
    names_init();
    directive_table_new();
    // Finding "if" is taken as proof that the standard set is present.
    if (!directive_find("if")) directives_add_standard();
    keywords_create();
    pragmas_reset();
    set_compiler_services(&front_compiler_services());
    set_message_services(&front_message_services());
}

void compiler_front_stop()
{
    sources_reset();
    next_token_reset();
    statement_frames_reset();
    lex_reset();
    ident_records_reset();
    directive_table_free();
    set_compiler_services(nullptr);
    set_message_services(nullptr);
    CompilerContext& c = cctx();
    c.error = 0;
    c.in_compilation = 0;
    c.flags &= ~CFLAG_INPUT_END;
}

}  // namespace vyn
