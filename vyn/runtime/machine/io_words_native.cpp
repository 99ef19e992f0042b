// The native side of the file and stream words (io_words.S): operands as arguments, or from the
// data stack through the saved pointer for the two-cell values.
#include <cstring>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_file_transfer.h"
#include "vyn/runtime/script_files.h"
#include "vyn/runtime/script_strings.h"

using namespace vyn;

namespace {

// ( x high low -- ): the two cells popped, the low one on top.
std::uint64_t pop_wide_()
{
    // The two pops are separate statements because C++ leaves the order of the operands of | open,
    // and the low cell has to come off first. High 1 and low 2 give 0x100000002.
    std::uint64_t low = pop_cell();
    std::uint64_t high = pop_cell();
    return high << 32 | low;
}

// A double lies on the data stack as its 64 raw bits in two cells, so it is popped like any wide
// value: high 0x3FF00000 over low 0 is 1.0.
double pop_double_()
{
    std::uint64_t bits = pop_wide_();
    double d;
    // Copying the bytes keeps the bit pattern; a cast would convert the integer's numeric value
    // instead.
    std::memcpy(&d, &bits, 8);
    return d;
}

// Takes the cell as a bit pattern, not as a number: 0x3F800000 becomes 1.0f.
float float_of_(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Shared by the four save and load brackets below. The caller chooses the error code that fits its
// direction, and a hook that is not set makes the call do nothing.
void bracket_(std::uint32_t file, std::int32_t null_code, void (*hook)(std::uint32_t))
{
    // Handles up to 0x100000 count as null. The else keeps the hook from ever seeing such a
    // handle.
    if (file <= 0x100000) vyn_throw_code(null_code);
    else if (hook) hook(file);
}

// A memory file opened without CREATE takes its length from the data stack.
std::uint32_t open_(std::uint32_t object, std::uint32_t name, std::uint32_t mode)
{
    // Both conditions decide whether a cell is popped at all. Popping in any other mode would eat
    // a cell that belongs to the caller, and not popping here would leave the length behind.
    bool sized = (mode & FILE_KIND) == FILE_KIND_MEM && !(mode & FILE_CREATE);
    // The conditional evaluates pop_cell only when sized is true, so the saved pointer must
    // already stand at the length cell when this is called.
    return obj_fopen_md(object, name, mode, sized ? pop_cell() : 0);
}

}  // namespace

extern "C" {

void vyn_add_path_(std::uint32_t folder) { add_path(folder); }
void vyn_del_path_(std::uint32_t folder) { del_path(folder); }
// Object 0 stands for an open without an object. The length rule of open_ applies to all four open
// words.
std::uint32_t vyn_fopen_md_(std::uint32_t name, std::uint32_t mode) { return open_(0, name, mode); }
// The text is turned into mode bits first, so it too can select a memory file whose length is
// popped.
std::uint32_t vyn_fopen_(std::uint32_t name, std::uint32_t text) { return open_(0, name, mode_from_text(text)); }
// The object forms drop the result of the open; nothing goes back to the caller.
void vyn_obj_fopen_md_(std::uint32_t object, std::uint32_t name, std::uint32_t mode) { open_(object, name, mode); }
void vyn_obj_fopen_(std::uint32_t object, std::uint32_t name, std::uint32_t text) { open_(object, name, mode_from_text(text)); }
void vyn_fclose_(std::uint32_t file) { fclose_release(file); }
void vyn_obj_fclose_(std::uint32_t file) { obj_fclose(file); }
// Signed results travel as the cell's bits: -1 goes back as 0xFFFFFFFF.
std::uint32_t vyn_ferrno_(std::uint32_t file) { return static_cast<std::uint32_t>(ferrno(file)); }
std::uint32_t vyn_ftell_(std::uint32_t file) { return static_cast<std::uint32_t>(ftell_file(file)); }
std::uint32_t vyn_mem_io_buf_(std::uint32_t file) { return mem_io_buf(file); }
std::uint32_t vyn_std_file_(std::uint32_t which) { return std_file(static_cast<StdFile>(which)); }

// The last argument is the width in bytes. Narrow values are masked to that width first, so 0x1FF
// is passed on as 0xFF.
std::uint32_t vyn_bwr_w08_(std::uint32_t file, std::uint32_t v) { return bwr_value(file, v & 0xFF, 1); }
std::uint32_t vyn_bwr_w16_(std::uint32_t file, std::uint32_t v) { return bwr_value(file, v & 0xFFFF, 2); }
std::uint32_t vyn_bwr_w32_(std::uint32_t file, std::uint32_t v) { return bwr_value(file, v, 4); }
// ( file high low -- result ): three cells are popped and one pushed, so the saved pointer ends 8
// bytes higher.
void vyn_bwr_w64_()
{
    // The value lies above the file, so it must be popped before the file is.
    std::uint64_t v = pop_wide_();
    push_cell(bwr_w64(pop_cell(), v));
}
std::uint32_t vyn_bwr_str_(std::uint32_t file, std::uint32_t s) { return bwr_str(file, s); }
std::uint32_t vyn_bwr_arr_(std::uint32_t file, std::uint32_t a) { return bwr_arr(file, a); }
std::uint32_t vyn_bwr_tsk_(std::uint32_t file, std::uint32_t task)
{
    // Without a save_task hook nothing is written and no error is raised.
    if (file <= 0x100000) vyn_throw_code(FILE_ERR_OUTPUT_NULL);
    else if (file_persistence().save_task) file_persistence().save_task(file, task);
    return file;
}
std::uint32_t vyn_brd_w08_(std::uint32_t file, std::uint32_t to) { return brd_value(file, to, 1); }
std::uint32_t vyn_brd_w16_(std::uint32_t file, std::uint32_t to) { return brd_value(file, to, 2); }
std::uint32_t vyn_brd_w32_(std::uint32_t file, std::uint32_t to) { return brd_value(file, to, 4); }
// Even the 8-byte read fits in plain arguments, since only the destination's address is passed and
// not a two-cell value.
std::uint32_t vyn_brd_w64_(std::uint32_t file, std::uint32_t to) { return brd_value(file, to, 8); }
std::uint32_t vyn_brd_str_(std::uint32_t file, std::uint32_t to) { return brd_str(file, to); }
std::uint32_t vyn_brd_arr_(std::uint32_t file, std::uint32_t to) { return brd_arr(file, to); }
std::uint32_t vyn_brd_tsk_(std::uint32_t file, std::uint32_t to)
{
    // The file is tested before the destination, so when both are null the input error is the one
    // thrown. The hook runs only when both pass.
    if (file <= 0x100000) vyn_throw_code(FILE_ERR_INPUT_NULL);
    else if (to <= 0x100000) vyn_throw_code(FILE_ERR_DEST_NULL);
    else if (file_persistence().load_task) file_persistence().load_task(file, to);
    return file;
}

std::uint32_t vyn_twr_str_(std::uint32_t file, std::uint32_t s) { return twr_str(file, s); }
std::uint32_t vyn_twr_boo_(std::uint32_t file, std::uint32_t v) { return twr_bool(file, v); }
std::uint32_t vyn_twr_w32_(std::uint32_t file, std::uint32_t v) { return twr_u32(file, v); }
// The same cell as in the unsigned form, read as signed: 0xFFFFFFFF is -1 here and 4294967295
// there.
std::uint32_t vyn_twr_i32_(std::uint32_t file, std::uint32_t v) { return twr_i32(file, static_cast<std::int32_t>(v)); }
// The cell's bits become a float, which widens to double without loss, so floats and doubles share
// one writer.
std::uint32_t vyn_twr_flt_(std::uint32_t file, std::uint32_t v) { return twr_double(file, float_of_(v)); }
void vyn_twr_w64_()
{
    std::uint64_t v = pop_wide_();
    push_cell(twr_u64(pop_cell(), v));
}
void vyn_twr_i64_()
{
    std::uint64_t v = pop_wide_();
    push_cell(twr_i64(pop_cell(), static_cast<std::int64_t>(v)));
}
void vyn_twr_dbl_()
{
    // The double's two cells come off before the file cell under them.
    double v = pop_double_();
    push_cell(twr_double(pop_cell(), v));
}
std::uint32_t vyn_twr_endl_(std::uint32_t file) { return twr_endl(file); }
std::uint32_t vyn_twr_hex_(std::uint32_t file) { return twr_hex(file, true); }
// Decimal is the hex switch turned off, not a mode of its own.
std::uint32_t vyn_twr_dec_(std::uint32_t file) { return twr_hex(file, false); }

std::uint32_t vyn_swr_str_(std::uint32_t s, std::uint32_t text) { return swr_str(s, text); }
std::uint32_t vyn_swr_boo_(std::uint32_t s, std::uint32_t v) { return swr_bool(s, v); }
std::uint32_t vyn_swr_w32_(std::uint32_t s, std::uint32_t v) { return swr_u32(s, v); }
std::uint32_t vyn_swr_i32_(std::uint32_t s, std::uint32_t v) { return swr_i32(s, static_cast<std::int32_t>(v)); }
std::uint32_t vyn_swr_flt_(std::uint32_t s, std::uint32_t v) { return swr_double(s, float_of_(v)); }
// Same stack order as the file form, with the string's cell in the place of the file's.
void vyn_swr_w64_()
{
    std::uint64_t v = pop_wide_();
    push_cell(swr_u64(pop_cell(), v));
}
void vyn_swr_i64_()
{
    std::uint64_t v = pop_wide_();
    push_cell(swr_i64(pop_cell(), static_cast<std::int64_t>(v)));
}
void vyn_swr_dbl_()
{
    double v = pop_double_();
    push_cell(swr_double(pop_cell(), v));
}
std::uint32_t vyn_swr_endl_(std::uint32_t s) { return swr_endl(s); }
std::uint32_t vyn_swr_hex_(std::uint32_t s) { return swr_hex(s, true); }
std::uint32_t vyn_swr_dec_(std::uint32_t s) { return swr_hex(s, false); }

std::uint32_t vyn_trd_str_(std::uint32_t file, std::uint32_t to) { return trd_str(file, to); }
// The tag tells the shared reader which type to parse and store at the address.
std::uint32_t vyn_trd_bo8_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_BO8); }
std::uint32_t vyn_trd_boo_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_BOO); }
std::uint32_t vyn_trd_w08_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_W08); }
std::uint32_t vyn_trd_w16_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_W16); }
std::uint32_t vyn_trd_w32_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_W32); }
std::uint32_t vyn_trd_w64_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_W64); }
std::uint32_t vyn_trd_i08_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_I08); }
std::uint32_t vyn_trd_i16_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_I16); }
std::uint32_t vyn_trd_i32_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_I32); }
std::uint32_t vyn_trd_i64_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_I64); }
std::uint32_t vyn_trd_flt_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_FLT); }
std::uint32_t vyn_trd_dbl_(std::uint32_t file, std::uint32_t to) { return trd_number(file, to, TRD_DBL); }

// The hook is looked up before bracket_ tests the file, so a null file throws whether or not a
// hook is set.
void vyn_sys_save_beg_(std::uint32_t file) { bracket_(file, FILE_ERR_OUTPUT_NULL, file_persistence().save_begin); }
void vyn_sys_save_end_(std::uint32_t file) { bracket_(file, FILE_ERR_OUTPUT_NULL, file_persistence().save_end); }
void vyn_sys_load_beg_(std::uint32_t file) { bracket_(file, FILE_ERR_INPUT_NULL, file_persistence().load_begin); }
void vyn_sys_load_end_(std::uint32_t file) { bracket_(file, FILE_ERR_INPUT_NULL, file_persistence().load_end); }

}  // extern "C"
