// The compiler's answers to the runtime: position, state and the current token.
#pragma once

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/message_services.h"

namespace vyn {

class FrontCompilerServices : public BootCompilerServices {
public:
    bool          compiling() override;
    int           allocation_mode() override;
    std::uint32_t warning_option() override;
    std::uint32_t print_option() override;
    bool          error_reporting() override;
    bool          position(const char** file, int* line) override;
    std::uint32_t position_record() override;
    int           name_read(char* buffer, int size) override;
    std::uint32_t option_byte() override;
    std::uint32_t current_namespace() override;
    int           compile_text(const char* text) override;   // a nested vynExecStr
    // The built-in and declared types by name (type_makers.cpp).
    std::uint32_t type_named(const char* name) override;
    bool          type_record_holds(std::uint32_t address) override;
    std::uint32_t array_define(std::uint32_t array_type, std::uint32_t element_type, std::uint32_t length) override;

    // Code generation through the emitter (back_end_services.cpp).
    std::uint32_t  word_compile(const PrimitiveDescriptor& primitive, std::uint32_t extra_flags) override;
    std::uint32_t  optimize_option() override;
    std::uint32_t  inline_limit() override;
    std::uint32_t& esi_record() override;
    bool           local_word_direct(const PrimitiveDescriptor& plain, std::int32_t slot) override;   // function_forward.cpp
    void           peephole_reset() override;

    // The String type of strings the runtime makes; calls decided at run time (call_runtime.cpp).
    std::uint32_t string_type() override;
    std::uint32_t dynamic_call() override;
    std::uint32_t method_call_chosen(std::uint32_t cls, const char* name, std::uint32_t object, bool* kept) override;   // univ
    bool          default_argument(const FunctionRecord* f, int index, std::uint32_t cells[2], bool* wide) override;
    std::uint32_t template_execute() override;
    void          recurse_compile() override;
    // The function being compiled (function_state.cpp).
    int           local_find(const char* name, int length) override;
    const char*   function_name() override;
    bool          function_active() override;
    std::uint32_t current_function() override;
    void          ident_freeing(std::uint32_t ident) override;

    // Member words in function bodies (member_access.cpp).
    void           member_compile(const char* token) override;
    // The aggregate readers (aggregate_reader.cpp).
    void           aggregate_literal(int kind) override;
    // Inline element code of fixed-count arrays (element_code.cpp).
    void           element_inline() override;
    void           element_inline_dynamic() override;
    void           element_inline_table() override;
};

class FrontMessageServices : public MessageServicesI {
public:
    bool        token_reserved() override;
    const char* token_text() override;
    const char* token_kind_name() override;
    int         redefinition_level() override;   // "can_redef"
    std::uint32_t default_type() override;       // Int32 (type_makers.cpp)
    const char* coded_name(int table, int index) override;   // back_end_services.cpp
    // Forward references no definition satisfied (function_forward.cpp).
    int                 unresolved_count() override;
    bool                declaration_position(const WordRecord* word, const char** file, int* line) override;   // function_body.cpp
    UnresolvedReference unresolved(int index) override;
};

FrontCompilerServices& front_compiler_services();
FrontMessageServices&  front_message_services();

}  // namespace vyn
