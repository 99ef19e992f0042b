// Conversion tables between the Cyrillic code pages 1251 (Windows) and 866 (console).
#pragma once

#include <cstdint>

extern "C" {

extern const uint8_t rx_cp1251_to_866[256];
extern const uint8_t rx_cp866_to_1251[256];

}  // extern "C"
