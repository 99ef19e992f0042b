// The state of the function body being compiled as its statements see it: the open blocks with
// their locals, the block depth and frame layout, the open try regions, the break and continue
// targets and the statement context.
//
// Frame layout: block frames lie below the function frame, so block locals sit at negative slots
// from EBP. A block entered while `cells_below` cells of frames lie below EBP puts its variable
// cell j of a variable of c cells at slot -(cells_below + j + c) (the cells pushed first lie
// highest), and the data cells it takes over (a catch argument) below its variables.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vyn {

struct IdentRecord;
struct PendingJump;
struct BlockDescriptor;
struct CodePiece;

enum : std::uint32_t {
    BODY_BLOCK_CELLS_MAX = 512,   // cells of one block
    BODY_CELLS_MAX       = 544,   // cells of the function's parameters and all open blocks
    BODY_DEPTH_MAX       = 255,   // depth plus one
    BODY_AUX_SPARE       = 6,     // cells an auxiliary block reserves
    BODY_FRAME_HEADER    = 6,     // cells of the function frame below EBP
    BODY_TRY_FRAME       = 9,     // cells of a try frame
};

// Block flags.
enum : std::uint32_t {
    BODY_BLOCK_STRONG  = 0x02,    // a strong local was added
    BODY_BLOCK_VARS    = 0x04,    // has variables
    BODY_BLOCK_ENTERED = 0x40,    // its entry code is emitted
    BODY_BLOCK_HEAP    = 0x80,    // an auxiliary block, freed when its parent closes
    BODY_BLOCK_ROOT    = 0x100,   // the function's own statements: no frame of its own
    BODY_BLOCK_SEALED  = 0x200,   // its first statement began: later declarations go to auxiliary blocks
    BODY_BLOCK_RELEASE = 0x400,   // it or a block inside it has strong locals: left through the runtime words
    BODY_BLOCK_CALLED  = 0x800,   // entered through the runtime word (else by inline code)
};

struct BodyVariable {
    const char*   name;    // interned; "$L" for the second cell of a 64-bit variable
    std::uint32_t type;
    IdentRecord*  word;
    std::int32_t  slot;
    std::uint16_t attributes;   // SLOT_STRONG for a strong local
};

// A block of the body: one frame at run time once entered.
struct BodyBlock {
    BodyBlock*    outer = nullptr;
    BodyBlock*    children = nullptr;       // auxiliary blocks, newest first
    BodyBlock*    next_child = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t number = 0;         // running number in the function
    std::uint32_t depth = 0;          // the function's depth with this block entered
    std::uint32_t first_slot = 0;     // the function's slot count before this block
    std::uint32_t cells = 0;          // variable cells
    std::uint32_t spare = 0;          // cells reserved beyond the variables
    std::uint32_t arguments = 0;      // data cells taken over at entry
    std::uint32_t cells_below = 0;    // frame cells below EBP when it was opened
    std::uint32_t saved_level = 0;    // identifier level before it
    std::uint32_t enter_count_at = 0; // the code address of the patchable cell count (0: none)
    std::uint32_t enter_size_at = 0;  // the code address of the patchable frame size of inline entry code (0: none)
    // blocks: inline entry code [enter_start, enter_end), and whether it found the task in ESI.
    std::uint32_t enter_start = 0;
    std::uint32_t enter_end = 0;
    bool          enter_task = false;
    bool          enter_pushes = false;   // blocks: its inline entry pushes its first cells written out
    bool          enter_merged = false;   // blocks: its entry took the place of the exit right before it
    std::uint32_t enter_refused = 0;      // blocks: element_refused_ways() when its entry was written
    std::vector<std::uint32_t> jumps_before;   // blocks: forward jumps pending when its entry was written
    BlockDescriptor* descriptor = nullptr;  // the runtime's, once entered
    std::size_t   frame = ~std::size_t(0);   // brkblk: its entry in BodyState::frames, once entered
    std::uint32_t count = 0;          // variables (cells)
    BodyVariable  variables[BODY_BLOCK_CELLS_MAX];   // read below count only: left uninitialised
    // conf3: the nearest outer block that had variables (of its own or auxiliary) when this one
    // opened; name lookups pass over the empty ones between.
    const BodyBlock* named_outer = nullptr;
};

// brkblk: the frames open at a point of the body, as the block code leaves them: blk_lev, the end
// of the frames below EBP and dyn_blk_hd.
struct BodyLevel {
    std::uint32_t          depth = 0;
    std::uint32_t          cells_below = BODY_FRAME_HEADER;
    const BlockDescriptor* descriptor = nullptr;
};

// A loop or switch: where break and continue go.
struct BodyTarget {
    const char* name;     // generated: the placeholders of break and continue carry it
    const char* label;    // the statement's own label name, or none
    bool        loop;     // continue may name it
    int         tries;    // try regions open when the statement began
    BodyTarget* outer;    // the enclosing loop or switch
    // brkblk: the level around the statement (break) and inside its body (continue); the blocks
    // whose exit or loop-end release runs where break and continue land.
    BodyLevel   out;
    BodyLevel   inner;
    const BodyBlock* body = nullptr;
    const BodyBlock* head = nullptr;
};

// brkblk: an entered block's frame as a goto sees it (kept for the whole body; found by its
// descriptor). Its cells and flags are read from the block while it is open.
struct BodyFrame {
    const BlockDescriptor* descriptor;
    std::uint32_t          depth;
    std::uint32_t          cells_below;   // below EBP at its entry
    std::uint32_t          cells;         // its cells without the size cell
    std::uint32_t          arguments;     // data cells taken over at entry (a catch argument)
    std::uint32_t          flags;         // the block's flags once it closed
    const BodyBlock*       block;         // while it is open (its cells and flags as they are now)
};

// brkblk: a goto's or label's place: the descriptors of the frames open there, outermost first,
// the try regions open there (where each began, its block depth) and the level there.
struct BodyPlace {
    std::vector<const BlockDescriptor*> frames;
    std::vector<std::uint32_t> try_starts;
    std::vector<std::uint32_t> try_depths;
    BodyLevel level;
};

struct BodyState {
    bool          active = false;
    const char*   function = "";        // name for messages
    std::uint32_t result_type = 0;      // the one result's type, or 0
    int           result_count = 0;
    std::uint32_t depth = 0;            // blocks with variables entered
    std::uint32_t slots = 0;            // slots of parameters and entered blocks
    std::uint32_t cells_below = BODY_FRAME_HEADER;
    std::uint32_t blocks = 0;           // running block number
    int           tries = 0;            // open try regions
    std::vector<std::uint32_t> try_depths;   // the block depth where each open try region began
    std::vector<std::uint32_t> try_starts;   // brkblk: where each open try region's code began
    bool          has_try = false;
    BodyBlock*    block = nullptr;      // innermost open block
    std::uint32_t name_bits = 0;        // local_name_bit of every block variable named since the state began
    BlockDescriptor* descriptors = nullptr;   // the innermost entered block's descriptor (its chain: all entered)
    int           statement = 0;        // kind of the innermost if, switch, case
    int           labels = 0;           // generated label names
    BodyTarget*   targets = nullptr;    // innermost loop or switch
    const char*   pending_label = nullptr;   // a label written right before the statement
    // The last test (accumulator test or case compare) and the placeholder right after it: a
    // placeholder that jumps to the code right after itself goes together with its test.
    std::uint32_t test_start = 0;
    std::uint32_t test_end = 0;
    // brkblk: every block entered in the body; the places of labels and of forward gotos.
    std::vector<BodyFrame> frames;
    std::vector<std::pair<const char*, BodyPlace>> label_places;      // by interned name
    std::vector<std::pair<std::uint32_t, BodyPlace>> goto_places;     // by placeholder position
};

BodyState& body();

// The current token's kind; whether an error, exit or reinit ended the statements.
int  body_token();
bool body_stopped();
// A pseudo-code trace line under the pragma "pr_pcode" (three numbers at most).
void body_trace(const char* format, int a, int b = 0, int c = 0);
// The trace line of a block entered with its variables: depth, first slot, slots.
void body_enter_trace(const BodyBlock* block);

// A fresh generated label name "L$%d".
const char* body_label_new();

// Blocks (body_blocks.cpp).
BodyBlock* body_block_open(std::uint32_t flags);   // linked, not yet entered
// Emits the entry code of a block with variables (once); arguments: data cells moved in.
void body_block_enter(BodyBlock* block);
// Exits the children, then the block itself when entered; unlinks and frees it.
void body_block_close(BodyBlock* block);
// The same without any code (an error unwinds the body).
void body_block_forget(BodyBlock* block);
// Whether ESI holds the task here as block code left it (a loop statement's start).
bool body_task_known();
// A loop's body begins here: its block code may find the task in ESI as the loop brings it, on
// the way in from the statement begun at `statement` (task_there: ESI held the task there) and,
// when every turn comes back here, after the bottom's code given (the step, the test's copy:
// code lying aside, or none). The loop's number.
std::uint32_t body_task_loop_open(std::uint32_t statement, bool task_there, bool back_here, const CodePiece* step, const CodePiece* test);
// The body's end, which every turn passes before the bottom: a body whose code relied on the task
// in ESI but may change it loads the task here. Inner loops left open close with it.
void body_task_loop_close(std::uint32_t loop);
// The same without code (the statement ended early).
void body_task_loop_drop(std::uint32_t loop);
// Compiles the release of the blocks deeper than the block (EAX = its depth).
void body_release_inner(const BodyBlock* block);
// brkblk: the level here; code that leaves the frames deeper than a level (nothing when none is
// open).
BodyLevel body_level();
void body_release_to(const BodyLevel& level);
// brkblk: gotos between places with different frames open leave the frames and try regions of
// the goto's place that the label's lacks (released, closed) and build the frames it adds (cells
// zeroed). A goto into a try region or a catch clause is refused.
// A label defined here: the forward gotos that come from other frames are resolved to code of
// their own placed before it (behind a jump), which then goes on to the label. False after a report.
bool body_label_ways(const char* name);
// A goto to a label defined before: the code before its jump. False after a report.
bool body_goto_frames(const char* name);
// A goto to a label not yet defined: its placeholder's place is kept.
void body_goto_pending(std::uint32_t placeholder);
// A variable in the block; its slot is given once the block's layout is known. False after the
// report (duplicate, limits).
// qualifiers: the local's `virtual` forms (local_forms.h), ELEM_STRONG for a strong local.
BodyVariable* body_variable_add(BodyBlock* block, const char* name, std::uint32_t type, std::uint32_t qualifiers = 0);
// Declarations at the current token into the block (entered before their initial values run) or,
// for a block already entered, into an auxiliary block. The token kind that ended the list.
int body_declarations(BodyBlock* block, bool single);
// Whether the current token begins a local declaration.
bool body_declaration_starts();
// A variable at a given slot (a data cell the block took over), without limits or cells.
BodyVariable* body_variable_bind(BodyBlock* block, const char* name, std::uint32_t type, std::int32_t slot);
// Compiles a use of the runtime primitive of that name.
void body_compile_primitive(const char* name);
// The slot of a local of the open blocks, or -1.
int body_local_slot(const char* name, int length);
// The variable of that name in the open blocks (not the frame's), or none.
const BodyVariable* body_block_variable(const char* name, int length);

// try/catch (try_catch.cpp).
void try_statement();
// Code that leaves the try regions opened after the first `outer` ones (a break or continue out of
// them): per region, innermost first, its inner blocks released and its try frame closed.
void try_regions_leave(int outer);

}  // namespace vyn
