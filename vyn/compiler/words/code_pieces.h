// Pieces of compiled code lifted from the code space and placed again elsewhere: a loop's step
// moved after its body, a copy of its condition at the bottom.
#pragma once

#include <cstdint>
#include <vector>

namespace vyn {

struct CodePiece {
    std::vector<std::uint8_t>  bytes;
    std::vector<std::uint32_t> fields;    // offsets of rel32 fields whose targets lie outside
    std::vector<std::uint32_t> targets;   // their absolute targets
};

// Reads [start, here) into the piece. False when the code cannot live elsewhere: it spans code
// segments, an instruction does not decode, a short branch leaves it, a 32-bit field points
// into it, or a pending jump or label lies inside it.
bool code_piece_take(std::uint32_t start, CodePiece& piece);
// Writes the piece at here, its outward fields relinked; a label at both ends (no register states).
void code_piece_place(const CodePiece& piece);

}  // namespace vyn
