// Start and reset of the compiler's front end, and the runtime's view of it.
#pragma once

namespace vyn {

// Makes the name and directive tables, the keyword identifiers and the pragma defaults, and
// installs the compiler's services with the runtime.
void compiler_front_start();
// Closes every source, forgets tokens and identifiers, and gives the runtime its boot services.
void compiler_front_stop();

}  // namespace vyn
