// Program-wide objects of the library that exist from start-up: its log channels.
#pragma once

#include "foundation/core/log_channel.h"

// Every program that links the library links the start-up registrations: the library's link
// interface names this symbol as undefined, which pulls its object file out of the archive.
extern "C" const int orvel_foundation_registrations;

namespace orvel {

// Channels of the default log that no other part of the library creates; each exists from
// start-up, so that its name is registered with the log selection before anything is logged.
namespace xml {
LogChannel& error_log();    // "orvel.xml", error
LogChannel& warning_log();  // "orvel.xml", warning
LogChannel& message_log();  // "orvel.xml", message
}  // namespace xml
LogChannel& assertion_message_log();  // "assertion", message
LogChannel& screen_system_log();      // "ScreenSystem", message
LogChannel& vyncpp_message_log();     // "vyncpp", message
LogChannel& vyncpp_warning_log();     // "vyncpp", warning
LogChannel& vyncpp_error_log();       // "vyncpp", error
LogChannel& renderer_log();           // "Renderer", message

}  // namespace orvel
