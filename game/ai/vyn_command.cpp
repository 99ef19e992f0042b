/*
 * Wraps a script object in a command and turns each setter, query and notification into a call of
 * a script routine that receives this object. The constructor runs the creator routine and holds
 * the object it leaves on the script stack. Plain values go to directly callable routines, while
 * game objects are first converted to their script objects and passed as argument words through
 * exec.
 */
#include "game/ai/vyn_command.h"

#include "game/logic/script_importers.h"

namespace orvel::ek {

namespace {

void* object_ptr_(uint32_t object) { return reinterpret_cast<void*>(object); }

}  // namespace

VynCommand::VynCommand(const char* creator, const std::string& name)
{
    static const char* const types[1] = {"Ptr"};
    vyn::Program routine;
    routine.init(creator, nullptr, types, 0, 1);
    // The creator takes no arguments, hence the null array and the count of 0; its result waits on
    // the script stack for the pop below.
    routine.exec(nullptr, nullptr, 0);
    // A reference of our own: the creator's when the object is new, else one beside the holders'.
    object_.hold(vyn::pop());
    set_name(name);
}

bool VynCommand::execute_on(CommandHandler& handler)
{
    // Which interface the handler offers is known only at run time. Either way its own answer is
    // returned.
    if (auto* script_handler = dynamic_cast<VynCommandHandler*>(&handler)) return script_handler->handle(*this);
    return handler.handle(*this);
}

void VynCommand::clear_params() { command_clear_params(nullptr, int(script_object())); }
void VynCommand::set_xy(float x, float y) { command_set_xy(nullptr, int(script_object()), x, y); }

void VynCommand::set_target(SubjectI* subject)
{
    // Word 0 is the command's object, word 1 the argument's; the count given to exec must match
    // the array.
    const uint32_t argv[2] = {script_object(), subject_script_object(subject)};
    command_set_target.exec(nullptr, argv, 2);
}

void VynCommand::set_treasure(TreasureI* treasure)
{
    const uint32_t argv[2] = {script_object(), treasure_script_object(treasure)};
    command_set_treasure.exec(nullptr, argv, 2);
}

void VynCommand::set_special(AnimatedI* animated)
{
    const uint32_t argv[2] = {script_object(), animated_script_object(animated)};
    command_set_special.exec(nullptr, argv, 2);
}

void VynCommand::set_item(ItemI* item)
{
    const uint32_t argv[2] = {script_object(), item_script_object(item)};
    command_set_item.exec(nullptr, argv, 2);
}

void VynCommand::set_item_owner(SubjectI* subject)
{
    const uint32_t argv[2] = {script_object(), subject_script_object(subject)};
    command_set_item_owner.exec(nullptr, argv, 2);
}

void VynCommand::set_double_click(bool flag) { command_set_double_click(nullptr, object_ptr_(script_object()), flag); }
bool VynCommand::is_single_only() { return command_is_single_only(nullptr, object_ptr_(script_object())); }

float VynCommand::evaluate_subject(SubjectI* subject)
{
    const uint32_t argv[2] = {script_object(), subject_script_object(subject)};
    command_evaluate_subject.exec(nullptr, argv, 2);
    // The result is left on the script stack as a word, so it has to be popped right after exec
    // and converted back to a float.
    return vyn::from_word<float>(vyn::pop());
}

void VynCommand::on_deactivated() { command_on_deactivated(nullptr, object_ptr_(script_object())); }

}  // namespace orvel::ek
