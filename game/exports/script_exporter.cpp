/*
 * Lets scripts create, start and poll other scripts as Script objects, declared with the level
 * object base. A null receiver becomes a script error.
 */
#include "game/exports/script_exporter.h"

#include "foundation/core/exception.h"
#include "game/exports/adapters.h"
#include "game/logic/script_obj.h"

namespace orvel::ek {

namespace script_exports {

namespace {

Script& script_(Script* script)
{
    if (!script) throw Exception("Null script.");
    return *script;
}

}  // namespace

// Nothing here keeps or frees the new object; the caller gets the bare pointer.
Script* create_script(bool remove_when_done) { return new Script(remove_when_done); }

void execute(Script* script, void* object)
{
    script_(script).execute(vyn::to_word(object));
}

bool is_done(Script* script)
{
    Script& self = script_(script);
    // Polling has a side effect: the script is told to stay before its state is read, whatever
    // create_script was passed.
    self.keep_when_done();
    return self.is_done() != 0;
}

}  // namespace script_exports

void ScriptVynExporter::declare_types()
{
    vyn::ClassDeclaration script = class_declaration<Script>();
    add_obj_base(script);
    vyn::declare_class(script);
}

void ScriptVynExporter::declare_functions()
{
    export_function<script_exports::create_script>("create_script");
    export_method<script_exports::execute>("execute");
    export_method<script_exports::is_done>("is_done");
}

}  // namespace orvel::ek
