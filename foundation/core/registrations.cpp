// Start-up registrations of the library.
#include "foundation/core/registrations.h"

extern "C" const int orvel_foundation_registrations = 1;

namespace orvel {

// Never destroyed, like the other channels of the library: static destructors that log at exit
// still find them.
namespace xml {
LogChannel& error_log()   { static auto* c = new LogChannel("orvel.xml", log_error_bit); return *c; }
LogChannel& warning_log() { static auto* c = new LogChannel("orvel.xml", log_warning_bit); return *c; }
LogChannel& message_log() { static auto* c = new LogChannel("orvel.xml", log_message_bit); return *c; }
}  // namespace xml

LogChannel& assertion_message_log() { static auto* c = new LogChannel("assertion", log_message_bit); return *c; }
LogChannel& screen_system_log()     { static auto* c = new LogChannel("ScreenSystem", log_message_bit); return *c; }
LogChannel& vyncpp_message_log()    { static auto* c = new LogChannel("vyncpp", log_message_bit); return *c; }
LogChannel& vyncpp_warning_log()    { static auto* c = new LogChannel("vyncpp", log_warning_bit); return *c; }
LogChannel& vyncpp_error_log()      { static auto* c = new LogChannel("vyncpp", log_error_bit); return *c; }
LogChannel& renderer_log()          { static auto* c = new LogChannel("Renderer", log_message_bit); return *c; }

namespace {

// Constructs the channels in a fixed order before the entry point runs. The trace channels of
// the object streams need no name, so creating them on first use changes nothing observable.
struct Registrations {
    Registrations()
    {
        xml::error_log();
        xml::message_log();
        xml::warning_log();
        error_log();
        warning_log();
        message_log();
        exception_log();
        io::message_log();
        io::warning_log();
        io::error_log();
        assertion_log();
        assertion_message_log();
        screen_system_log();
        vyncpp_message_log();
        vyncpp_warning_log();
        vyncpp_error_log();
        renderer_log();
    }
} const registrations;

}  // namespace
}  // namespace orvel
