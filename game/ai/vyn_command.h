// Commands whose behaviour lives in the scripts: a creator routine makes the command's script
// object, and every parameter and query is a script routine called with that object.
#pragma once

#include <cstdint>
#include <string>

#include "game/logic/executor.h"
#include "vyn/binding/vyn_ptr.h"

namespace orvel::ek {

class AnimatedI;
class ItemI;
class SubjectI;
class TreasureI;
class VynCommand;

// A handler that takes script commands as such; others receive them as plain commands.
class VynCommandHandler : public virtual CommandHandler {
public:
    using CommandHandler::handle;
    virtual bool handle(VynCommand& command) = 0;
};

class VynCommand : public Command {
public:
    // Runs the creator (a "Ptr creator()" routine) to its end and keeps its result; a creator the
    // scripts lack throws "Undefined VYN routine : Ptr <creator>(void).".
    VynCommand(const char* creator, const std::string& name);

    bool execute_on(CommandHandler& handler) override;

    // The script object, 0 when the creator returned none; every routine receives it.
    uint32_t script_object() const { return object_.get(); }

    void  clear_params();
    void  set_xy(float x, float y);   // the ground point under the cursor
    void  set_target(SubjectI* subject);
    void  set_treasure(TreasureI* treasure);
    void  set_special(AnimatedI* animated);
    void  set_item(ItemI* item);
    void  set_item_owner(SubjectI* subject);
    void  set_double_click(bool flag);
    bool  is_single_only();
    float evaluate_subject(SubjectI* subject);
    void  on_deactivated();

private:
    vyn::VynPtr object_;
};

}  // namespace orvel::ek
