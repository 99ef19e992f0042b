// SYS script files over save files: the file layer and protocol hooks of the script files.
#pragma once

namespace vyn::persistence {

void sys_files_install(bool on);   // off: script files use C streams for SYS opens too

}  // namespace vyn::persistence
