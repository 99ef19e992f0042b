// Tests that element code inside a nest of for loops leaves to the end of the outermost one
// (body_control.cpp settles them with the loops' kept limits).
#pragma once

#include <cstdint>

namespace vyn {

// A frame array's test against null inside a nest of for loops may be left to the end of the
// outermost one, which drops it when nothing in the function so far can have put anything but
// fresh arrays into the array's slot: no frame address taken, no label, no write of the slot but
// a fixed-count array's declaration (kept_array_init). Whether code here may.
bool kept_tests_allowed();
// The test at `at`: `cmp ecx,LOW_ADDRESS; jb refused`, the index's compare (compare bytes),
// `jb good`, the refused way right after; the array in the frame slot at disp, loaded into ECX
// from load on.
void kept_array_test(std::uint32_t load, std::uint32_t at, std::int32_t disp, std::uint8_t compare);
// A fixed-count array local's declaration code of the function being compiled, [from, to): it
// stores a fresh array into the local's slot.
void kept_array_init(std::uint32_t from, std::uint32_t to);

}  // namespace vyn
