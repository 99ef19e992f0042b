// Execution, reference, object, class and member words. The pending-object cell is
// vyn_pending_object (machine_cells.S).
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// A word whose native side does the work on the data stack through the saved pointer.
.macro NATIVE_WORD name, function
PRIM \name
        mov     edx, offset \function
        jmp     vyn_native_call1
.endm
// A word whose native answers 1 with a code address on top to run (a tail jump into
// _vy_EXECUTE, so that the code returns to the word's caller), or 0 when it is done.
.macro RUN_WORD name, function
PRIM \name
        mov     edx, offset \function
        call    vyn_native_call1
        test    eax, eax
        jnz     _vy_EXECUTE
        ret
.endm
// A member word: its native answers 0 (done), 1 or 2 (the unknown-member or unknown-word trap,
// the class or object in vyn_member_context_, the name key on top), 3 (run the code on top
// through execute), or the address of a member word to enter by a jump.
.macro MEMBER_WORD name, function, enter=eax
PRIM \name
        mov     edx, offset \function
        call    vyn_native_call1
        cmp     eax, 3
        ja      4f
        je      3f
        test    eax, eax
        jz      0f
        mov     ecx, [vyn_member_context_]
        cmp     eax, 1
        je      vyn_trap_unknown_member
        jmp     vyn_trap_unknown_word
0:      ret
3:      jmp     _vy_EXECUTE
4:      jmp     \enter
.endm

// ( object -- object )  the object becomes the pending object
PRIM _vy_THIS
        mov     eax, [ebx]
        mov     [vyn_pending_object], eax
        INLINE_END _vy_THIS
        ret
// ( code -- [object] )  a tail call; a pending object is pushed first and the cell cleared; an
// address below the lowest code address is the NULL-pointer error
PRIM _vy_EXEC_FNC
        mov     eax, [ebx]
        add     ebx, 4
1:      cmp     eax, MACHINE_LOW_ADDRESS
        jb      3f
        mov     ecx, [vyn_pending_object]
        test    ecx, ecx
        jz      2f
        sub     ebx, 4
        mov     [ebx], ecx
        mov     dword ptr [vyn_pending_object], 0
2:      jmp     eax
3:      jmp     dword ptr [vyn_trap_null_vector]
// ( cell -- [object] )  as $EXEC_FNC with the code address held in the cell
PRIM _vy_EXEC_TY_FNC
        mov     eax, [ebx]
        mov     eax, [eax]
        add     ebx, 4
        jmp     1b
// ( value -- value )  before $EXEC_FNC of a value of unknown kind: a script object or an
// unreadable address is no code and is the NULL-pointer error
PRIM _vy_CODE_CHK
        mov     eax, [ebx]
        mov     edx, offset vyn_code_check_
        call    vyn_native_call1
        test    eax, eax
        jz      1f
        ret
1:      jmp     dword ptr [vyn_trap_null_vector]
// ( cells... n code -- cells... [0] code )  before $EXEC_FNC through an untyped pointer
PRIM _vy_REST_CHK
        mov     eax, [ebx]
        mov     edx, offset vyn_rest_check_
        call    vyn_native_call1
        ret
// ( variable code -- )  variable := code(value of variable)
PRIM _vy_EXEC_UN_AS
        mov     eax, [ebx]
        add     ebx, 4
        mov     ecx, [ebx]
        push    ecx                             # the variable, parked during the call
        mov     ecx, [ecx]
        mov     [ebx], ecx
        call    eax
        pop     ecx
        mov     eax, [ebx]
        add     ebx, 4
        mov     [ecx], eax
        ret
// ( variable operand code -- )  variable := code(value of variable, operand)
PRIM _vy_EXEC_BIN_AS
        mov     eax, [ebx]
        add     ebx, 4
        mov     ecx, [ebx+4]
        push    ecx
        mov     ecx, [ecx]
        mov     [ebx+4], ecx
        call    eax
        pop     ecx
        mov     eax, [ebx]
        add     ebx, 4
        mov     [ecx], eax
        ret

        NATIVE_WORD _vy_STRONG_INCR, vyn_strong_incr_   // ( object -- object )  counted up
        NATIVE_WORD _vy_STRONG_DECR, vyn_strong_decr_   // ( object -- object )  counted down, deleted at 0
        NATIVE_WORD _vy_STRONG_AS, vyn_strong_as_       // ( object variable -- )  strong assignment
        NATIVE_WORD _vy_NO_DTOR, vyn_no_dtor_           // ( object -- object )  no destructor
        NATIVE_WORD _vy_LOCK, vyn_lock_                 // ( object -- object )  locked, out of its area
        NATIVE_WORD _vy_LOCK_POP, vyn_lock_pop_         // ( variable -- )  locks the object it holds
        NATIVE_WORD _vy_HasType, vyn_has_type_          // ( object -- flag )
        NATIVE_WORD _vy_TYPEOF, vyn_typeof_             // ( object -- type )
        NATIVE_WORD _vy_PUT_TY_P, vyn_put_type_         // ( flags object type -- object )
        NATIVE_WORD _vy_Super, vyn_super_               // ( class -- first base class )
        NATIVE_WORD _vy_FirstSuper, vyn_first_super_    // ( class cursor -- base )
        NATIVE_WORD _vy_NextSuper, vyn_next_super_      // ( cursor -- base )
        NATIVE_WORD _vy_Code, vyn_code_                 // ( name -- code address or 0 )
        NATIVE_WORD _vy_DEFINED, vyn_defined_           // ( -- flag )  a name of the input
        NATIVE_WORD _vy_STAT_ADDR, vyn_glob_addr_       // ( -- address )  a static of the input
        NATIVE_WORD _vy_GLOB_ADDR, vyn_glob_addr_       // ( -- address )  a global of the input
        NATIVE_WORD _vy_LOC_ADDR, vyn_loc_addr_         // ( -- address )  a local of the input
        NATIVE_WORD _vy_RECURSE, vyn_recurse_           // ( -- )  compiles a call of the function

        NATIVE_WORD _vy_RAW_WEAK, vyn_raw_weak_         // ( value type -- box )  weak
        NATIVE_WORD _vy_RAW_STRONG, vyn_raw_strong_     // ( value type -- box )  strong
        NATIVE_WORD _vy_RAW_W_AS, vyn_raw_w_as_         // ( value variable type -- )
        NATIVE_WORD _vy_RAW_S_AS, vyn_raw_s_as_         // ( value variable type -- )
        NATIVE_WORD _vy_LOG_VAR_AS, vyn_log_var_as_     // ( [high] value variable type flags -- )
        NATIVE_WORD _vy_DYN_EL_DEREF, vyn_dyn_el_deref_ // ( element container -- value )
        NATIVE_WORD _vy_DYN_TY_DEREF, vyn_dyn_ty_deref_ // ( element -- value )
        NATIVE_WORD _vy_COMP_DEREF, vyn_comp_deref_     // ( aggregate -- ... )
        NATIVE_WORD _vy_DYN_EL_AS, vyn_dyn_el_as_       // ( [high] value element -- )
        NATIVE_WORD _vy_TYP_EL_AS, vyn_typ_el_as_       // ( [high] value variable type -- )
        NATIVE_WORD _vy_TYPED, vyn_typed_               // ( [high] value type -- typed value )
        NATIVE_WORD _vy_DELETE, vyn_delete_             // ( object -- )  deleted through its destructor
        NATIVE_WORD _vy_Detach, vyn_delete_             // ( object -- )  as $DELETE
        NATIVE_WORD _vy_DELETE_VAR, vyn_delete_var_     // ( variable -- )  its object deleted, set to 0
        NATIVE_WORD _vy_LOCK_RET, vyn_lock_ret_         // ( object -- object )  survives the return
        NATIVE_WORD _vy_NAMEOF, vyn_nameof_             // ( name object -- name )
        NATIVE_WORD _vy_NEW, vyn_new_                   // ( type owner -- object )
        NATIVE_WORD _vy_NEW_TYPED, vyn_new_             // ( type owner -- object )
        NATIVE_WORD _vy_NEW_STR, vyn_new_str_           // ( name owner -- object )
        NATIVE_WORD _vy_Attach, vyn_attach_             // ( native class -- object )
        NATIVE_WORD _vy_METH_DADDR, vyn_meth_daddr_     // ( object class method -- code address )
        NATIVE_WORD _vy_FirstClass, vyn_first_class_    // ( class cursor -- derived class )
        NATIVE_WORD _vy_NextClass, vyn_next_class_      // ( cursor -- derived class )
        NATIVE_WORD _vy_EXEC_AS, vyn_exec_as_           // assignment through a type's routine
        RUN_WORD _vy_EXEC_TEMPL, vyn_exec_templ_        // a template instantiated and run
        RUN_WORD _vy_DYN_CALL, vyn_dyn_call_            // a function chosen by its arguments

// ( object class -- )  runs the class's destructor on the object (a tail call); the object is
// dropped when the class has none
PRIM _vy_EXT_DTOR
        mov     edx, offset vyn_ext_dtor_
        call    vyn_native_call1
        test    eax, eax
        jz      1f
        jmp     eax
1:      add     ebx, 4
        ret

// ( -- )  the next lookup also sees hidden words
PRIM _vy_UNHIDE
        or      dword ptr [vyn_machine_flags], MF_SEE_HIDDEN
        INLINE_END _vy_UNHIDE
        ret

        MEMBER_WORD _vy_OBJ_SFLD, vyn_obj_sfld_         // ( object -- ... )  flags, class, name read
        MEMBER_WORD _vy_OBJ_DFLD, vyn_obj_dfld_         // ( object -- ... )  name read
        MEMBER_WORD _vy_OBJ_DCALL, vyn_obj_dcall_, vyn_call_one_result   // ( values... object -- value )  name, count, types read
        MEMBER_WORD _vy_OBJ_SADDR, vyn_obj_saddr_       // ( object -- address )  class, name read
        MEMBER_WORD _vy_OBJ_DADDR, vyn_obj_daddr_       // ( variable -- address )  name read
        MEMBER_WORD _vy_CLS_SFLD, vyn_cls_sfld_         // ( class -- ... )  number, name read
        MEMBER_WORD _vy_CLS_DFLD, vyn_cls_dfld_         // ( class -- ... )  name read
        MEMBER_WORD _vy_CLS_SADDR, vyn_cls_saddr_       // ( class -- address )  number, name read
        MEMBER_WORD _vy_CLS_DADDR, vyn_cls_daddr_       // ( class -- address )  name read
        MEMBER_WORD _vy_SHAS, vyn_shas_                 // ( object -- flag )  class, name read
        MEMBER_WORD _vy_DHAS, vyn_dhas_                 // ( object -- flag )  name read
        MEMBER_WORD _vy_SOWN, vyn_sown_                 // ( object -- flag )  class, name read
        MEMBER_WORD _vy_DOWN, vyn_down_                 // ( object -- flag )  name read

        PRIMS_END
