// The check of a loaded busy task's return-stack image before anything of it is used: the image
// must hold the frames the machine built, each cell of them what the description says it is.
#pragma once

#include "vyn/runtime/persistence/persistence_context.h"
#include "vyn/runtime/persistence/save_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyn::persistence {

// What a cell of the image is, as the check found it; the load moves each by its role.
enum CellRole : uint8_t {
    CELL_SLOT,          // a local, a temporary or an argument: moved by its description
    CELL_KEPT,          // a frame's size, offset, level or result count: kept as saved
    CELL_CODE,          // an address in a function's code (described, checked)
    CELL_FUNCTION,      // a frame's function cell (described, checked)
    CELL_CONTINUATION,  // a return into the machine (by kind)
    CELL_AREA,          // a function area: the saving run's, none in the loaded task
    CELL_BLOCKS,        // a block descriptor chain of the frame's function (checked)
    CELL_DATA,          // a data-stack address (inside the saved data stack)
};

// The functions of the image are found through the loader: code and function record (word) of a
// saved name, 0 when it cannot be had (the loader's message says why).
using FindFunction = uint32_t (*)(LoadContext& context, const char* name, uint32_t* word);

// Whether the offset from the function's code is an instruction boundary of its body, and with
// after_call one right after a call (a return point). A body whose end is unknown is taken as is.
bool code_point(uint32_t word, uint32_t code, uint32_t offset, bool after_call);

// This run's block descriptor of the function (record word) with the saved number plus one, when
// it and every block outside it is a heap record of that function with at most max_level open
// levels, descending; else 0. The descriptors are found in the function's code, which names them.
uint32_t block_numbered(uint32_t word, uint32_t number, int32_t max_level);

// Walks the image from the innermost frame (function record word, its code): block and try
// frames, function frames out to the machine's continuation. The roles of every cell, or false
// with the reason (without the "cannot load task: " prefix).
bool image_check(LoadContext& context, const TaskBlock& block, const std::vector<uint32_t>& image,
                 const std::vector<ImageEntry>& entries, uint32_t word, FindFunction find, std::vector<CellRole>& roles,
                 std::string& why);

}  // namespace vyn::persistence
