// The static words "$debug", "$debug_on", "any_key" and "chk_forw": the debug words reach the script
// system's debugger entries through hooks (idle until the start-up installs them).
#pragma once

#include <cstdint>

extern "C" {
void _vy_debug(void);      // ( level -- )
void _vy_debug_on(void);   // ( -- )
void _vy_any_key(void);    // ( -- )
void _vy_ChkForw(void);    // ( -- )
}

namespace vyn {

struct DebugWordHooks {
    void (*level)(std::int32_t level);   // "debug(Int32)"
    void (*on)();                        // "debug()"
};
void set_debug_word_hooks(const DebugWordHooks& hooks);

}  // namespace vyn
