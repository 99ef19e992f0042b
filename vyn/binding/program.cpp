/*
 * Connects native code with the running script system: it looks routines up by signature, calls
 * them directly or places them on tasks, and maps native objects to script objects. Routines,
 * tasks and object records each keep the heap generation they were made in. One from another
 * generation counts as absent, so stale addresses are not used after a restart. A routine must be
 * bound before exec(), which leaves results on the data stack for pop().
 */
#include "vyn/binding/program.h"

#include <string>
#include <unordered_map>

#include "foundation/core/exception.h"
#include "vyn/binding/context.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/startup/api_lookups.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace vyn {

namespace {

// The converted type names of the last init.
std::string g_types[11];

}  // namespace

/*
================
VynRoutine::init
================
*/
void VynRoutine::init(const char* name, const char* scope, const char* const* types, int args, int results)
{
    context_ensure();
    // The limit is the size of g_types, which holds arguments and results together.
    if (args < 0 || results < 0 || args + results > 11) error_throw("vyn::VynRoutine::init", "too many types");
    if (!name) name = "";   // no routine has no name: reported as undefined
    // The scope is the routine's class.
    FunctionSignature sig{name, scope && *scope ? scope : nullptr, args, results, {}};
    for (int i = 0; i < args + results; ++i) {
        const char* t = types && types[i] ? types[i] : "void";
        bool native = !std::strncmp(t, "class ", 6) || !std::strncmp(t, "struct ", 7) || !std::strncmp(t, "enum ", 5);
        // Native names are converted, so "class orvel::X *" is looked up as "orvel::X"; script
        // names such as "Int" pass unchanged. The signature holds pointers into g_types, whose
        // strings therefore have to last through the lookup.
        g_types[i] = native ? TypeName(t).result_form() : std::string(t);
        sig.types[i] = g_types[i].c_str();
    }
    // Stored before the check, so a failed rebinding leaves code at 0 and not at the address of an
    // earlier one.
    code = vynFindFnc(sig);
    generation = heap_generation();
    if (code) return;
    // Results come first, as in a declaration: "Undefined VYN routine : void f(Int)."
    std::string text = "Undefined VYN routine : ";
    for (int i = args; i < args + results; ++i) text += g_types[i] + " ";
    if (scope && *scope) text += std::string(scope) + "::";
    text += std::string(name) + "(";
    for (int i = 0; i < args; ++i) text += (i ? ", " : "") + g_types[i];
    if (!args) text += "void";
    text += ").";
    error_throw("vyn::VynRoutine::init", text);
}

std::uint32_t VynRoutine::live_code() const
{
    return generation == heap_generation() && vyn_started() ? code : 0;
}

void VynRoutine::bind_void_ptr(const char* name)
{
    const char* types[2] = {"Ptr", "void"};
    init(name, nullptr, types, 1, 1);
}

/*
================
Program::exec

The script's error text is recorded by the error callback and thrown here, after the call.
================
*/
void Program::exec(ScriptTask*, const std::uint32_t* argv, int argc)
{
    // A routine not bound (yet), or bound before a restart, has no code to enter.
    host_call([&] {
        const std::uint32_t entry = live_code();
        if (!entry) error_throw("vyn::Program::exec", "VYN API routine failed.");
        RequestScope scope;
        // A non-zero return repeats the call with the same entry and words; requests made by the
        // script are examined only after a 0 has ended the loop.
        while (script_call([&] { return vynCallFnc(entry, argc, argv); })) {
        }
        if (scope.code == REQUEST_REINIT_CODE) error_throw("vyn::Program::exec", "`reinit' requiested from within Program::exec()");
        if (scope.code == REQUEST_EXIT_CODE) error_throw("vyn::Program::exec", "`exit' requiested from within Program::exec()");
    });
}

// Unlike exec(), this does not refuse an unbound routine itself: it passes code 0 on, and a null
// handle for a missing or outdated task.
std::uint32_t Program::set_call(ScriptTask* task, const std::uint32_t* argv, int argc)
{
    context_ensure();
    return vynTskSetCall(task ? task->handle() : nullptr, live_code(), argc, argv);
}

std::uint32_t pop() { return pop_cell(); }

ScriptTask::ScriptTask()
{
    context_ensure();
    task_ = vynTskNew();
    generation_ = heap_generation();
}

ScriptTask::~ScriptTask()
{
    if (Task* task = live_()) vynTskDelete(task);
}

Task* ScriptTask::live_() const
{
    return task_ && tasks_started() && generation_ == heap_generation() ? task_ : nullptr;
}

bool ScriptTask::is_busy() const { return vynTskIsBusy(live_()) != 0; }
bool ScriptTask::is_alive() const { return vynTskIsAlive(live_()) != 0; }
Task* ScriptTask::set_current() { return vynTskSetCurrent(live_()); }

int ScriptTask::run()
{
    return host_call([&] { return script_call([&] { return vynTskRun(live_()); }); });
}

void ScriptTask::renew()
{
    context_ensure();
    // The new task is made before the old one is deleted, so a failure throws with the old task
    // still in place.
    Task* fresh = vynTskNew();
    if (!fresh) error_throw("vyn::Task::renew", "vynTskNew() failed.");
    if (Task* old = live_()) vynTskDelete(old);
    task_ = fresh;
    generation_ = heap_generation();
}

const char* ScriptTask::function_name() const
{
    Task* task = live_();
    const char* name = task ? vynTskFncName(task) : nullptr;
    return name ? name : "NULL";
}

/*
================
Native-object map
================
*/
namespace {

// The record kept per native address. Type and generation are stored to tell whether the script
// object still fits when the address is met again.
struct Wrapper {
    std::uint32_t object;   // the script object
    std::uint32_t type;     // its class
    std::uint32_t generation;
};

std::unordered_map<const void*, Wrapper>& map_()
{
    static std::unordered_map<const void*, Wrapper> map(100);
    return map;
}

}  // namespace

// Returns the recorded script object if its class and generation still match, else makes a new
// one. An unknown class gives 0, the same word as a null object. The casts need pointers of 32
// bits.
std::uint32_t wrap_object(const void* object, NativeTypeName type_of, bool by_reference)
{
    if (!by_reference || !object) return reinterpret_cast<std::uint32_t>(object);
    context_ensure();
    const char* native = type_of ? type_of(object) : nullptr;
    std::uint32_t type = native ? vynFindType(TypeName(native).result_form().c_str()) : 0;
    auto& map = map_();
    auto found = map.find(object);
    if (found != map.end()) {
        // A wrapper of an older start of the script system is gone with its heap.
        if (found->second.type == type && found->second.generation == heap_generation()) return found->second.object;
        map.erase(found);
    }
    if (!type) return 0;
    // The first word of the new object receives the native address, which is what unwrap_object()
    // reads back.
    std::uint32_t script = compiler_services().object_create(type, 0);
    if (!script) return 0;
    *reinterpret_cast<std::uint32_t*>(script) = reinterpret_cast<std::uint32_t>(object);
    map[object] = {script, type, heap_generation()};
    return script;
}

void* unwrap_object(std::uint32_t value, bool by_reference)
{
    if (!by_reference) return reinterpret_cast<void*>(value);
    return value ? reinterpret_cast<void*>(*reinterpret_cast<const std::uint32_t*>(value)) : nullptr;
}

// Replaces an earlier record for the address. The script object itself is not written, so its
// first word must already hold the native address for unwrap_object() to work.
void object_register(const void* object, std::uint32_t script_object)
{
    map_()[object] = {script_object, compiler_services().object_type(script_object), heap_generation()};
}

// Removes only the record and leaves the script object alone; an address without a record is
// ignored.
void object_forget(const void* object) { map_().erase(object); }

const char* string_data(const char* text)
{
    if (!text) return nullptr;
    context_ensure();
    return name_is_interned(text) ? text : name_intern(text);
}

}  // namespace vyn
