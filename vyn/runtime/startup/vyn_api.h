// The script system's outer shell: start-up, shutdown, configuration and the host's API.
#pragma once

#include <cstdint>

namespace vyn {

// The start-up configuration: 25 words. A word 0, 1 or 2 of 0 takes the default; a smaller
// value is raised to the limit.
enum : int {
    CONFIG_WORDS      = 25,
    CONFIG_CODE_BLOCK = 0,    // default 131072, at least 2048
    CONFIG_DSTACK     = 1,    // default 132, at least 128
    CONFIG_RSTACK     = 2,    // default 512, at least 128
    CONFIG_DEBUG      = 3,    // option slot: word 3 the index, word 5 the value
    CONFIG_ERR_FNC    = 21,
    CONFIG_WINDOW     = 24,
};
struct VynConfig {
    std::uint32_t words[CONFIG_WORDS];
};
const VynConfig& config_default();
const VynConfig& config_current();
// The configuration with the defaults and limits of words 0, 1 and 2 applied.
VynConfig config_normalised(const VynConfig& config);
// The option-value table: "default" 5, "flexible" 6, "off" 0, "on" 1, "all" 2, "inline" 0x20,
// "strong" 0x40, "weak" 0x80, "raw" 0x100.
std::uint32_t config_option_value(std::uint32_t index);

// 0, or the first failing step's code; nothing (0) when started or starting.
int  vynInit(const VynConfig* config = nullptr);
void vynDone();     // shutdown: everything start-up built is freed or reset
int  vynReinit();   // shutdown keeping the logs open, then vynInit from the saved configuration
bool vyn_started();
bool vyn_shutting_down();

// The error callback survives vynReinit; the previous one is returned.
using VynErrFnc = int (*)(const char* message);
VynErrFnc vynSetErrFnc(VynErrFnc callback);
void      vynSetWindow(void* window);
void*     vyn_window();

// The compiler's part of start-up and shutdown (options, keyword, type and operator tables):
// idle until the compiler installs it. start answers 0 or an error code.
struct CompilerLifecycle {
    int (*start)();
    void (*stop)();
};
CompilerLifecycle set_compiler_lifecycle(CompilerLifecycle lifecycle);

// The script system's "debug" option.
std::uint32_t& debug_option();

// Steps of the run: the exit and reinit requests a script made, cleared by each API call.
void requests_clear();

}  // namespace vyn
