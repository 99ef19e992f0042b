// Commands and executors: the interface asks a subject's or a group's executor whether a command
// may be given and gives it; the command then acts on the executor's command handler.
#pragma once

#include <string>

namespace orvel::ek {

class CommandHandler;
class SubjectI;

// A player's order; the name is empty for the tools' default command.
class Command {
public:
    virtual ~Command() = default;
    virtual bool execute_on(CommandHandler& handler) = 0;

    const std::string& name() const { return name_; }
    void               set_name(const std::string& name) { name_ = name; }

private:
    std::string name_;
};

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual bool handle(Command& command) = 0;
};

// A predicate of the movement and mode switches, asked for one subject.
class Status {
public:
    virtual ~Status() = default;
    virtual bool possible(SubjectI* subject) = 0;   // the subject can have the status
    virtual bool active(SubjectI* subject) = 0;     // the status is on for the subject
    virtual bool applies(SubjectI* subject) = 0;    // the subject is present and alive
};

// What the interface asks before and when it gives a command. The yes-or-no queries that take a
// status ignore it unless they name it.
class Executor {
public:
    virtual ~Executor() = default;
    virtual bool        status_possible(Status& status) { return (void)status, false; }
    virtual bool        is_ready(const Status* argument) { return (void)argument, true; }
    virtual bool        is_alive(const Status* argument) { return (void)argument, true; }
    virtual bool        command_enabled(Command& command) { return (void)command, true; }
    virtual bool        is_player_side(const Status* argument) { return (void)argument, true; }
    virtual bool        command_available(Command& command) { return (void)command, true; }
    virtual int         command_level(Command& command) { return (void)command, 0; }
    virtual bool        command_topmost(Command& command) = 0;
    virtual std::string command_cursor(Command& command) = 0;
    virtual std::string command_hint(Command& command) = 0;
    virtual bool        execute(Command& command) = 0;
    virtual bool        reserved_query() { return false; }
    virtual float       command_readiness(Command& command) = 0;
    virtual bool        status_active(Status& status) { return (void)status, false; }
};

}  // namespace orvel::ek
