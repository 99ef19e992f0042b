// Process facts: the executable's path, the temporary folder, an attached debugger.
#pragma once

#include <string>

namespace orvel::platform {

std::string executable_path();    // absolute path of the running program ("" when unknown)
std::string executable_folder();  // its folder, ending in '/'
std::string executable_stem();    // its file name without the last extension
std::string temp_folder();        // $TMPDIR or "/tmp/", ending in '/'
bool        debugger_attached();  // a tracer is attached (TracerPid in /proc/self/status)

}  // namespace orvel::platform
