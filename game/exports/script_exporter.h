// Level script objects: a script routine run as a task of its own while the object is in a game.
#pragma once

#include "vyn/binding/exporters.h"

namespace orvel::ek {

class Script;

// Declares Script (an Obj).
class ScriptVynExporter : public vyn::VynExporter {
public:
    void declare_types() override;
    void declare_functions() override;
};

namespace script_exports {
Script* create_script(bool remove_when_done);   // in no game yet
// Runs "script_run"(object) on a new task of the script, from its next update on.
void    execute(Script* script, void* object);
// Asking keeps the script in its game once it has finished.
bool    is_done(Script* script);
}  // namespace script_exports

}  // namespace orvel::ek
