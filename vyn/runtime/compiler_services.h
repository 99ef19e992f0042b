// What the runtime asks of the compiler, behind one interface until the compiler provides it.
#pragma once

#include <cstdint>

namespace vyn {

struct WordRecord;
struct LocalSlot;
struct PrimitiveDescriptor;
struct BlockRecord;
struct CodeSegment;
struct TypeRecord;
struct FunctionRecord;

// Flags of a primitive descriptor that the code generation reads.
enum : std::uint32_t {
    PRIM_INLINE_FIT    = 0x2,      // copied inline when its size is within the inline limit
    PRIM_INLINE_ALWAYS = 0x4,      // always copied inline
    PRIM_KEEPS_ESI     = 0x8000,   // leaves ESI (the local slot) unchanged
    PRIM_CHECKS_ADDRESS  = 0x10000,
    PRIM_CHECKS_DIVISION = 0x20000,
    OPTIMIZE_REUSE_ESI = 0x20,     // "optimize": a slot already in ESI is not loaded again
    ESI_NONE           = 0x80000000u,   // the ESI record when no known slot is in ESI
};

// Set operations of CompilerServicesI::set_operation.
enum SetOperation : int { SET_UNION, SET_INTERSECTION, SET_DIFFERENCE, SET_DELETE };
// Table operations of CompilerServicesI::table_access.
enum TableOperation : int { TABLE_ELEMENT, TABLE_MEMBER, TABLE_FIRST, TABLE_NEXT, TABLE_CONTINUE };
// Aggregate literals of CompilerServicesI::aggregate_literal.
enum AggregateLiteral : int { AGGREGATE_TYPED, AGGREGATE_LIST, AGGREGATE_TABLE };

// The compiler's state and services as the runtime reads and calls them. The runtime holds one
// current implementation; the default is the boot implementation below, which answers as a
// compiler that is idle with its default options would, and makes word records itself.
class CompilerServicesI {
public:
    virtual ~CompilerServicesI() = default;

    // State.
    virtual bool          compiling()        = 0;   // a compilation is in progress
    virtual bool          function_active()  = 0;   // a function is being compiled or executed
    virtual int           allocation_mode()  = 0;   // "mem_area": 0 global, 1 function, 2 task
    virtual std::uint32_t option_byte()      = 0;   // 0x80 jump threading; 0x13 debug information
    virtual std::uint32_t warning_option()   = 0;   // "warn": 0 = warnings off
    virtual std::uint32_t print_option();           // "print": bit 0x10 lets log_printf write
    virtual bool          error_reporting()  = 0;   // "debug_err"
    virtual bool          verbose()          = 0;
    virtual bool          position(const char** file, int* line) = 0;   // current source position
    virtual std::uint32_t position_record() = 0;  // in debug mode, the current position record
    virtual const char*   current_class_name() = 0;  // the class being declared, or none
    virtual std::uint32_t current_type()     = 0;   // the compiler's current type record, or 0
    virtual std::uint32_t current_namespace() { return 0; }   // its namespace record, 0 at the top

    // Services.
    virtual WordRecord*   word_make(const char* name, std::uint32_t flags, bool resolve_forward) = 0;
    virtual int           compile_text(const char* text) = 0;   // 0 or an error code
    // Reads the next blank-delimited token of the current input into the buffer (at most size - 1
    // characters and a NUL); its length, 0 at the end of the input. None by default.
    virtual int name_read(char* buffer, int size) { (void)size; buffer[0] = 0; return 0; }
    // The locals of a function record that its exit may have to release; the record's own list
    // by default.
    virtual const LocalSlot* function_locals(std::uint32_t function);
    // The function being compiled (a FunctionRecord), or 0.
    virtual std::uint32_t current_function() { return 0; }
    // Identifier records' compile data: a class's member lists and tables (the class is marked
    // done), and a record's member records (bodies, their code, local tables, nested records).
    virtual void class_data_release(std::uint32_t) {}
    virtual void ident_members_release(std::uint32_t) {}
    // An identifier record about to be freed (a block's name at its end): the functions being
    // compiled let go of it.
    virtual void ident_freeing(std::uint32_t) {}
    // The type record of a script object (by handle): none for low, unreadable, deleted or
    // unknown blocks; the String type for interned names. By default read from its header.
    virtual std::uint32_t object_type(std::uint32_t object);
    virtual std::uint32_t string_type() { return 0; }   // the built-in String type
    // Deletes a table object: the counted values of its cells, its cells and (unless its type is
    // extern) its bucket array, then its block.
    virtual void table_delete(std::uint32_t table);
    // The growth reserve of aggregate buffers ("darr_incr", default 2).
    virtual std::uint32_t darr_incr() { return 2; }
    // Grows (or makes) the storage of a dynamic aggregate (a String or dynamic array: buffer,
    // count, capacity, flags) to size bytes, zero-filling the added tail; the new storage. By
    // default a block of pool 0, or of the global area's plain blocks with flag 0x2.
    virtual std::uint32_t arr_resize(std::uint32_t aggregate, std::uint32_t size);
    // Services of the aggregate and string words; the defaults are the runtime library's (sets
    // are idle: none). index_check: with index checks on, a negative index and one at or above the
    // array type's fixed length throw. member_of: -1 when the value (wide: 64-bit) is an element of
    // the array, else 0. set_operation: union, intersection, difference or deletion (SET_*), a new
    // set. string_case: an interned upper- or lower-case copy (code page 866). string_compare:
    // unsigned bytes, -1, 0 or 1. string_concat: a new String of left followed by right.
    // string_append: appends the object's characters to the String of the variable (made when it
    // holds none).
    virtual void          index_check(std::int32_t index, std::uint32_t array);
    // The same check against an array type already found (none: only the sign is checked).
    static void           index_check_type(std::int32_t index, const TypeRecord* type);
    virtual std::uint32_t member_of(std::uint32_t aggregate, std::uint64_t value, bool wide);
    virtual std::uint32_t set_operation(int op, std::uint32_t b, std::uint32_t a);
    virtual std::uint32_t string_case(std::uint32_t s, bool upper);
    virtual int           string_compare(std::uint32_t left, std::uint32_t right);
    virtual std::uint32_t string_concat(std::uint32_t left, std::uint32_t right);
    virtual void          string_append(std::uint32_t* variable, std::uint32_t object);
    // Tables of the table words: the address of the value for a key, membership (-1 or 0), and
    // iteration (TABLE_FIRST, TABLE_NEXT: the cursor cell; TABLE_CONTINUE: -1 while it holds an
    // entry). A table of 0 reports "table object is NULL". By default the runtime's tables.
    virtual std::uint32_t table_access(int op, std::uint32_t table, std::uint32_t operand);
    // A new list cell {value, high, next, type} of the list type for elements of the type, in
    // front of the list.
    virtual std::uint32_t list_cell_new(std::uint32_t list, std::uint32_t type);
    // "$ARR_DEF": the array type to make: by default the given one, given the element type, element
    // size (4; 8 for kind 27; by kind otherwise; 4 with the reference flag 0x200) and fixed length.
    virtual std::uint32_t array_define(std::uint32_t array_type, std::uint32_t element_type, std::uint32_t length);
    // The aggregate literal readers (AGGREGATE_TYPED, _LIST, _TABLE): read the literal up to "}"
    // from the input; compiled while compiling, else the new aggregate is pushed. None by default.
    virtual void          aggregate_literal(int kind) { (void)kind; }
    // "[SI": the inline element code of a fixed-count array, its operands read from the input
    // (element_code.cpp). None by default.
    virtual void          element_inline() {}
    // "[DI": the inline element address of a dynamic array (element_code.cpp). None by default.
    virtual void          element_inline_dynamic() {}
    // "[TI": the inline element address of a table whose keys are not texts (element_code.cpp). None
    // by default.
    virtual void          element_inline_table() {}
    // Object creation for classes whose instances are made by their own routine (flag 0x40000):
    // the new object's handle, or 0 to make a plain instance. None by default.
    virtual std::uint32_t instance_make(std::uint32_t, std::uint32_t) { return 0; }
    // The function-designator parser: the code of the function a name with an optional
    // qualification ("Cls::m", "ns::f") designates, 0 when none. By default the dictionary's
    // function word of that name (a member under its mangled name "$m$$Cls$").
    virtual std::uint32_t function_designator(const char* text);

    // Script files and conversions. file_class: the class of the file objects an open makes
    // (binary: "BinFile", else "TextFile"); 0 by default, when the runtime's own records serve.
    // type_named: the type record a name designates, 0 when none (none by default).
    // type_record_holds: whether the address lies in a type record (none by default).
    virtual std::uint32_t file_class(bool binary) { (void)binary; return 0; }
    virtual std::uint32_t type_named(const char* name) { (void)name; return 0; }
    virtual bool          type_record_holds(std::uint32_t address) { (void)address; return false; }

    // Code generation, until the compiler's emitter takes over.
    // Compiles a use of the primitive at here: an inline copy of its `size` bytes when the flags
    // (its own ORed with extra) have 0x4, or 0x2 and the size is within the inline limit; else a
    // CALL. Afterwards the ESI record is forgotten unless the flags have 0x8000. Returns the flags.
    virtual std::uint32_t word_compile(const PrimitiveDescriptor& primitive, std::uint32_t extra_flags);
    virtual std::uint32_t optimize_option() { return 0x1F0; }   // "optimize"
    virtual std::uint32_t inline_limit()    { return 100; }     // "inline"
    // The slot that compiled code last loaded into ESI, or ESI_NONE.
    virtual std::uint32_t& esi_record();
    // A plain local word compiled addressing the slot by displacement, ESI left as it was; false
    // when the word or the slot does not allow it (the caller loads ESI and compiles the word).
    virtual bool local_word_direct(const PrimitiveDescriptor& plain, std::int32_t slot) { (void)plain; (void)slot; return false; }
    // The slot of the named local of the function being compiled, or -1 (none by default).
    virtual int local_find(const char* name, int length) { (void)name; (void)length; return -1; }
    virtual const char* function_name() { return ""; }   // the function being compiled

    // The value model of the aggregate literal words. list_type: the type of list cells (by
    // default the runtime's built-in List). table_new: an empty table of the type (0: the default
    // table type), 0 when there is no table type; table_insert: false when the key is present
    // (key and value as {type, low, high}). native_classes: the classes whose native methods the debugger names (none).
    virtual std::uint32_t list_type();
    virtual std::uint32_t table_new(std::uint32_t type);
    virtual bool          table_insert(std::uint32_t table, const std::uint32_t key[3], const std::uint32_t value[3]);
    virtual const std::uint32_t* native_classes(int* count) { *count = 0; return nullptr; }

    // Object and member words (member_lookups.cpp has the defaults, which read the type records).
    // Class lookups search a class record and then its bases; own: the class itself only.
    virtual std::uint32_t type_or_default(std::uint32_t object);   // object_type; 0: the default type
    virtual std::int32_t  read_number();                           // an optionally signed decimal of the input
    virtual WordRecord*   member_word(std::uint32_t cls, const char* name, bool own);
    virtual bool          data_member(std::uint32_t cls, const char* name, bool own, std::uint32_t* offset);
    virtual std::uint32_t class_member(std::uint32_t cls, const char* name);   // 0 when none
    virtual std::uint32_t first_base(std::uint32_t cls);                       // 0 when none
    // While compiling: the code generator of a member word (by its token); it reads its operands.
    virtual void          member_compile(const char* token) { (void)token; }
    // "^": a call of the function being compiled at here; the peephole state is reset.
    virtual void          recurse_compile();
    virtual void          peephole_reset() {}
    // "$NEW": an object of the type (a zeroed instance of its size by default; the constructor is
    // the compiler's); owner bit 0 records it in the function call's area, bit 1 in the task's.
    virtual std::uint32_t object_create(std::uint32_t type, std::uint32_t owner);
    // "&MD": the code of the class's method that fits the object's type, 0 when none (by default).
    virtual std::uint32_t method_fitting(std::uint32_t cls, std::uint32_t method, std::uint32_t object)
    { (void)cls; (void)object; (void)method; return 0; }
    // The derived-class walk of "first_class" and "next_class": the cursor cell keeps its place.
    virtual std::uint32_t derived_first(std::uint32_t cls, std::uint32_t* cursor) { (void)cls; *cursor = 0; return 0; }
    virtual std::uint32_t derived_next(std::uint32_t* cursor) { *cursor = 0; return 0; }
    // "!EXEC", "$EXEC_TEMPL", "$DYN_CALL": assignment through a type's routine, template
    // instantiation and execution, and the call chosen by its arguments, on the data stack as it
    // stands. Nothing by default. The last two answer 1 when they leave the code to run on top.
    // The primitive words' start-up step: the emitter's record of the last primitive emitted
    // becomes the no-operation word and its intermediate-text buffer is made when missing.
    virtual void          emitter_start(const PrimitiveDescriptor* nop) { (void)nop; }
    virtual void          assign_through_type() {}
    virtual std::uint32_t template_execute() { return 0; }
    virtual std::uint32_t dynamic_call() { return 0; }
    // univ: ( values... type attributes... n object -- values... object ): the method of the class
    // named name that the arguments fit, defaults filled; its code, or 0 after the report. kept
    // (when given): whether the choice took the arguments as they stood (none converted, no
    // defaults or rest values), so that a call site may keep it for the same argument types.
    virtual std::uint32_t method_call_chosen(std::uint32_t cls, const char* name, std::uint32_t object, bool* kept)
    { (void)cls; (void)name; (void)object; (void)kept; return 0; }
    // The default value of parameter index (the written ones, from 0) of f, converted to the
    // parameter's type: its cells (low first) and whether it takes two; false when it has none or
    // after the report. None by default.
    virtual bool          default_argument(const FunctionRecord* f, int index, std::uint32_t cells[2], bool* wide)
    { (void)f; (void)index; (void)cells; (void)wide; return false; }

    // Top-level execution (statements outside functions), idle by default. The current token:
    // token_next reads the next one; its code (names of variables: 224 and 225) and text.
    virtual int           token_next() { return 0; }
    virtual int           token_code() { return 0; }
    virtual const char*   token_text() { return ""; }
    // One top-level statement at the current token; the statements up to the closing brace of a
    // block; a block's declarations into its record; a preprocessor directive at the current
    // token; the closing brace (a missing one is syntax error -115).
    virtual void          statement_execute(std::uint32_t flags) { (void)flags; }
    virtual void          statement_list() {}
    virtual void          block_declarations(std::uint32_t flags, BlockRecord* block) { (void)flags, (void)block; }
    virtual void          directive() {}
    virtual void          expect_closing_brace() {}
    // Compiles and runs an expression at once, leaving its value on the data stack.
    virtual void          expression_evaluate(std::uint32_t result, int mode) { (void)result, (void)mode; }
    // The step result of the statement being executed (3 exit, 4 reinit requested).
    virtual std::uint32_t step_result() { return 0; }
    // The source position of the current token, and the position of the statement being executed.
    virtual std::uint32_t token_position() { return 0; }
    virtual void          statement_position_set(std::uint32_t position) { (void)position; }
    // A new label record {next, interned name, data, kind} on the label list.
    virtual std::uint32_t label_record(const char* name, std::uint32_t kind, std::uint32_t data)
    {
        (void)name, (void)kind, (void)data;
        return 0;
    }
    // The jump optimizer over a range of emitted code, and the code segments of a function record.
    virtual void          jump_optimize(std::uint32_t start, std::uint32_t end, std::uint32_t code) { (void)start, (void)end, (void)code; }
    virtual const CodeSegment* function_segments(std::uint32_t function) { (void)function; return nullptr; }
};

// An idle compiler with its default options ("optimize" 0x1F0 puts 0x80 in the option byte,
// "mem_area" 1, "warn" 0xB20) that makes word records itself: the runtime's own until the compiler
// takes over, and a base for stand-ins that change a few answers.
class BootCompilerServices : public CompilerServicesI {
public:
    bool          compiling() override        { return false; }
    bool          function_active() override  { return false; }
    int           allocation_mode() override  { return 1; }
    std::uint32_t option_byte() override      { return 0xF0; }
    std::uint32_t warning_option() override   { return 0xB20; }
    bool          error_reporting() override  { return false; }
    bool          verbose() override          { return false; }
    bool          position(const char**, int*) override { return false; }
    std::uint32_t position_record() override  { return 0; }
    const char*   current_class_name() override { return nullptr; }
    std::uint32_t current_type() override     { return 0; }
    WordRecord*   word_make(const char* name, std::uint32_t flags, bool resolve_forward) override;
    int           compile_text(const char*) override { return 0; }
};

CompilerServicesI& compiler_services();
CompilerServicesI* set_compiler_services(CompilerServicesI* services);   // none: the boot one

// The answers of the current services that every object the runtime makes needs, kept while the
// compiler's state stands. The current implementation's function_active, allocation_mode,
// string_type and darr_incr answers hold until compiler_state_changed() is called:
// set_compiler_services calls it, and the compiler calls it wherever its function state, its
// pragmas or its built-in types change.
struct KeptAnswers {
    std::uint32_t count;         // vyn_compiler_state_count when they were taken
    std::uint32_t area_bits;     // the area for new objects: TYPE_AREA_FUNCTION, TYPE_AREA_TASK or 0
    std::uint32_t string_type;
    std::uint32_t string_reserve;   // darr_incr
};
extern "C" std::uint32_t vyn_compiler_state_count;   // never 0
extern KeptAnswers   kept_answers_;
const KeptAnswers&   kept_answers_take_();
inline const KeptAnswers& kept_answers()
{
    return kept_answers_.count == vyn_compiler_state_count ? kept_answers_ : kept_answers_take_();
}
inline void compiler_state_changed()
{
    if (++vyn_compiler_state_count == 0) vyn_compiler_state_count = 1;
}

}  // namespace vyn
