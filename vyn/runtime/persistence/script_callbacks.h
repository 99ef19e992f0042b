// "TskSaveCb" and "TskLoadCb": the script functions a save and a load hand the slots' objects to,
// bound when a protocol begins if the script defines them.
#pragma once

#include "vyn/runtime/persistence/save_format.h"

#include <cstdint>

namespace vyn::persistence {

// The script function of the name: its word's code (0 when the script defines none) and, when
// asked, its descriptor.
uint32_t function_code_by_name(const char* name, uint32_t* descriptor = nullptr);

// Binds the save callback for the save protocol beginning now (none when not defined).
void save_callback_bind();
// Binds the load callback; bound_load_callback answers it: a non-zero result replaces the value.
void load_callback_bind();
bool load_callback_bound();
uint32_t load_callback_call(uint32_t value, const char* text, const ImageEntry& entry);
void callbacks_reset();

}  // namespace vyn::persistence
