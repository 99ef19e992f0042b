// The sources' reports to RXLIB: a code (breaking into the debugger when the report answers so)
// and a run of work inside an error frame (false when an error unwound to it).
#pragma once

#include <cstdint>

namespace orvel::sound {

void source_report(int32_t code);
void source_report_text(const char* text);  // a level-4 message
bool source_run_guarded(void (*work)(void*), void* argument);

}  // namespace orvel::sound
