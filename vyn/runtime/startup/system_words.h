// The built-in modules "std", "io" and "str": their word tables, declaration texts and native
// words, and the start-up vocabularies of tasks and tables.
#pragma once

#include <cstdint>

#include "vyn/runtime/word_maker.h"

namespace vyn {

enum : std::uint32_t { WORD_CONSTANT = 0x20, WORD_DATA_STACK = 0x25, WORD_NATIVE = 0x26, CLOCK_TICK = 1000 };

// Registers "std", "io", "str" and "console" in the built-in module table (not imported).
void system_modules_register();

// The word tables and declaration texts of the modules (Init registers them).
const WordTableEntry* std_words();
const char*           std_text();
const WordTableEntry* io_words();
const char*           io_text();
const char*           str_text();
const char*           tasks_text();
const char*           base_classes_text();

// Native words.
std::uint32_t sys_clock();                 // milliseconds since the process started
std::int32_t  fix_sine(std::uint32_t angle);   // 2 x S[angle mod 2048]: one turn is 2048 steps
void          mem_stat_write(const char* title);

}  // namespace vyn
