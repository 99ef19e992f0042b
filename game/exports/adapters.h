// Adapters: a native function seen by scripts through a plain function of script words, its
// declaration descriptors taken from the native signature.
//
// A script passes and receives truth values as UInt words (any bit set is true; true is all
// bits set), objects as plain pointers, texts as character pointers. No C++ exception may cross
// script code: what the native function throws ends the script run as a script error with the
// exception's text, which the native caller of the script then gets as an exception.
#pragma once

#include <cstdint>
#include <type_traits>

#include "game/exports/script_types.h"
#include "vyn/binding/exporters.h"
#include "vyn/binding/program.h"
#include "vyn/runtime/machine/native_thunks.h"

namespace orvel::ek {

class Obj;

namespace export_detail {

// The word a script hands over for a native type, and back: the method thunks' conversions.
template <class T> using word_t = runtime_compiler::thunk_word_t<T>;
using runtime_compiler::from_thunk_word;
using runtime_compiler::to_thunk_word;

// Records the text of the exception being handled (called inside a catch block).
void note_exception() noexcept;
// Raises the recorded text as a script error: the script run ends and the call returns only
// when a script catch function took the error.
void raise_noted();

}  // namespace export_detail

// The descriptor of a native argument or result type.
template <class T>
vyn::ArgDescriptor descriptor_of()
{
    using Bare = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<T, bool>) {
        return {"UInt", 0, 0, 0, 0, 0};
    } else if constexpr (std::is_same_v<T, const char*>) {
        return {"const CString", 1, 1, 0, 0, 0};
    } else if constexpr (std::is_pointer_v<T> && std::is_class_v<Bare>) {
        return {ScriptClass<Bare>::name, 1, 1, 1, 0, std::is_const_v<std::remove_pointer_t<T>> ? std::uint8_t(1) : std::uint8_t(0)};
    } else if constexpr (std::is_enum_v<T>) {
        return {vyn::ScriptTypeName<T>::name, 0, 0, 0, 1, 0};
    } else {
        return {vyn::ScriptTypeName<T>::name, 0, 0, 0, 0, 0};
    }
}

template <auto F>
struct Adapter;

// Function adapter: the script arguments in order, the result converted back.
template <class R, class... A, R (*F)(A...)>
struct Adapter<F> {
    static export_detail::word_t<R> call(export_detail::word_t<A>... args)
    {
        try {
            if constexpr (std::is_void_v<R>) {
                F(export_detail::from_thunk_word<A>(args)...);
                return;
            } else {
                return export_detail::to_thunk_word<R>(F(export_detail::from_thunk_word<A>(args)...));
            }
        } catch (...) {
            export_detail::note_exception();
        }
        // Outside the handler: the raise unwinds through the machine's contexts.
        export_detail::raise_noted();
        if constexpr (!std::is_void_v<R>) return export_detail::word_t<R>{};
    }
    static std::uint32_t address() { return std::uint32_t(reinterpret_cast<std::uintptr_t>(&call)); }

    // Descriptors: the arguments from the first one on, then the result.
    static void descriptors(vyn::ArgDescriptor* out, int skip)
    {
        const vyn::ArgDescriptor all[] = {descriptor_of<A>()..., descriptor_of<R>()};
        for (int i = skip; i < int(sizeof...(A)) + 1; ++i) out[i - skip] = all[i];
    }
    static constexpr int arguments = int(sizeof...(A));
};

// Declares F to scripts as the free function `name`.
template <auto F>
std::string export_function(const char* name)
{
    using Ad = Adapter<F>;
    vyn::ArgDescriptor d[Ad::arguments + 1];
    Ad::descriptors(d, 0);
    return vyn::export_function(Ad::address(), name, Ad::arguments, d);
}

// Declares F, whose first parameter is the receiving object, as the method `name` of that
// object's class.
template <auto F>
std::string export_method(const char* name)
{
    using Ad = Adapter<F>;
    static_assert(Ad::arguments >= 1, "a method takes its object first");
    vyn::ArgDescriptor d[Ad::arguments + 1];
    Ad::descriptors(d, 0);
    const char* owner = d[0].type;
    Ad::descriptors(d, 1);
    return vyn::export_method(Ad::address(), name, owner, Ad::arguments - 1, d);
}

// The size scripts are told for a declared class: the stated one, raised to the native object's
// where that is larger. A script can hold such an object in place (an `inline` field, the part of
// a derived script class), and a native method called on it there works on the whole native
// object, so the place must cover it.
template <class T>
constexpr std::uint32_t declared_size()
{
    return ScriptClass<T>::size < sizeof(T) ? std::uint32_t(sizeof(T)) : ScriptClass<T>::size;
}

// The class's name and declared size; bases are added by the caller.
template <class T>
vyn::ClassDeclaration class_declaration()
{
    return vyn::ClassDeclaration(ScriptClass<T>::name, declared_size<T>());
}
// The base B at offset 0, with its declared size.
template <class B>
void add_base(vyn::ClassDeclaration& declaration)
{
    declaration.add_base(ScriptClass<B>::name, declared_size<B>(), 0);
}
// The level object part every world object's class has, at offset 0.
void add_obj_base(vyn::ClassDeclaration& declaration);

}  // namespace orvel::ek
