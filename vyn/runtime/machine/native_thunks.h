// Native-call thunks: a bound member function as a plain function address that scripts call like
// any native routine. A thunk is 12 bytes of code copied from a template into executable memory of
// its own: mov ebx, proxy; mov eax, call routine; jmp eax. The call routine (thunk_call.S) hands
// the proxy to the signature's C routine, which calls the member function on the object (the first
// argument) plus the proxy's adjustment. EBX is not preserved: the native-call words reload it.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vyn::rt {

// A bound member function: its call routine (one per signature), its code address, and the
// adjustment added to the object address before the call. Itanium member pointers are {pointer,
// adjustment}; an odd pointer is 1 + a virtual function's offset in the vtable.
struct MethodProxyRecord {
    std::uint32_t call;
    std::uint32_t code;
    std::int32_t  adjustment;
};
// The proxy of one member-function type.
template <class Member>
struct MethodProxy : MethodProxyRecord {};

}  // namespace vyn::rt

namespace orvel::runtime_compiler {
struct ThunkTemplate;
}

extern "C" {
extern vyn::rt::MethodProxyRecord* vyn_thunk_proxy;   // the proxy of the thunk being called
void vyn_thunk_call();                          // the target of every thunk
const orvel::runtime_compiler::ThunkTemplate* vyn_thunk_template_describe();
}

namespace orvel::runtime_compiler {

// Where the data word (0xDEADC0DE in the template) and the target word lie in the template.
struct ThunkTemplate {
    const std::uint8_t* code;
    std::uint32_t       length;          // 12
    std::uint32_t       entry;           // 0
    std::uint32_t       data_offset;     // 1
    std::uint32_t       target_offset;   // 6
};
const ThunkTemplate& thunk_template();   // built on first use

// A copy of the template in executable memory of its own; freed with thunk_free.
std::uint8_t* make_thunk();
void          thunk_free(std::uint8_t* code);
inline std::uint8_t* thunk_data_slot(std::uint8_t* code) { return code + thunk_template().data_offset; }
inline std::uint8_t* thunk_target_slot(std::uint8_t* code) { return code + thunk_template().target_offset; }
inline std::uint8_t* thunk_entry(std::uint8_t* code) { return code + thunk_template().entry; }

class AbstractFunction {
public:
    AbstractFunction() : code_(make_thunk()) {}
    virtual ~AbstractFunction() { thunk_free(code_); }
    AbstractFunction(const AbstractFunction&) = delete;
    AbstractFunction& operator=(const AbstractFunction&) = delete;
    std::uint32_t entry() const { return std::uint32_t(reinterpret_cast<std::uintptr_t>(thunk_entry(code_))); }

protected:
    std::uint8_t* code_;
};

// Keeps the function in the process-wide owned list; deleting every kept function (the binding
// layer's restart and shut-down) empties it.
void        keep_function(AbstractFunction* function);
void        delete_functions();
std::size_t kept_functions();

template <class Signature>
class Function;

// The word a script passes or receives for a native type: a truth value is a whole word (any bit
// set is true on the way in, all bits set for true on the way out).
template <class T> struct ThunkWord { using type = T; };
template <> struct ThunkWord<bool> { using type = std::uint32_t; };
template <class T> using thunk_word_t = typename ThunkWord<T>::type;

template <class T>
T from_thunk_word(thunk_word_t<T> word)
{
    if constexpr (std::is_same_v<T, bool>) return word != 0;
    else return word;
}
template <class T>
thunk_word_t<T> to_thunk_word(T value)
{
    if constexpr (std::is_same_v<T, bool>) return value ? 0xFFFFFFFFu : 0u;
    else return value;
}

// A member function of C with arguments A... bound as a plain function taking the object first.
template <class R, class C, class... A>
class Function<vyn::rt::MethodProxy<R (C::*)(A...)>> : public AbstractFunction {
public:
    using Member = R (C::*)(A...);

    // Binds the member pointer; extra is added to its own adjustment.
    explicit Function(Member member, std::int32_t extra = 0)
    {
        struct Parts {
            std::uint32_t pointer;
            std::int32_t  adjustment;
        } parts;
        static_assert(sizeof(Member) == sizeof(Parts), "Itanium member pointers are two words");
        std::memcpy(&parts, &member, sizeof parts);
        bind_(parts.pointer, parts.adjustment + extra, (parts.pointer & 1) ? &call_virtual_ : &call_);
    }
    // Binds a non-virtual member function's code address with an adjustment.
    Function(std::uint32_t code, std::int32_t adjustment) { bind_(code, adjustment, &call_); }

    const vyn::rt::MethodProxyRecord& proxy() const { return proxy_; }

private:
    using Routine = thunk_word_t<R> (*)(C*, thunk_word_t<A>...);

    void bind_(std::uint32_t code, std::int32_t adjustment, Routine routine)
    {
        proxy_.call = std::uint32_t(reinterpret_cast<std::uintptr_t>(routine));
        proxy_.code = code;
        proxy_.adjustment = adjustment;
        std::uint32_t data = std::uint32_t(reinterpret_cast<std::uintptr_t>(&proxy_));
        std::uint32_t target = std::uint32_t(reinterpret_cast<std::uintptr_t>(&vyn_thunk_call));
        std::memcpy(thunk_data_slot(code_), &data, 4);
        std::memcpy(thunk_target_slot(code_), &target, 4);
        keep_function(this);
    }
    // The signature's call routines: the object is the first argument. A code address is called
    // as it is, whatever its alignment; a virtual member's is found through the object's vtable.
    static std::uintptr_t self_(C* object, const vyn::rt::MethodProxyRecord* p)
    {
        return reinterpret_cast<std::uintptr_t>(object) + std::intptr_t(p->adjustment);
    }
    // Arguments and result pass as script words: a truth value is converted both ways.
    static thunk_word_t<R> call_(C* object, thunk_word_t<A>... args)
    {
        const vyn::rt::MethodProxyRecord* p = vyn_thunk_proxy;
        return invoke_(p->code, self_(object, p), args...);
    }
    static thunk_word_t<R> call_virtual_(C* object, thunk_word_t<A>... args)
    {
        const vyn::rt::MethodProxyRecord* p = vyn_thunk_proxy;
        std::uintptr_t self = self_(object, p);
        std::uintptr_t vtable = *reinterpret_cast<const std::uintptr_t*>(self);
        std::uintptr_t code = *reinterpret_cast<const std::uintptr_t*>(vtable + p->code - 1);
        return invoke_(code, self, args...);
    }
    static thunk_word_t<R> invoke_(std::uintptr_t code, std::uintptr_t self, thunk_word_t<A>... args)
    {
        auto target = reinterpret_cast<R (*)(std::uintptr_t, A...)>(code);
        if constexpr (std::is_void_v<R>) target(self, from_thunk_word<A>(args)...);
        else return to_thunk_word<R>(target(self, from_thunk_word<A>(args)...));
    }

    vyn::rt::MethodProxy<Member> proxy_{};
};

// The Function of a member pointer type.
template <class R, class C, class... A>
Function<vyn::rt::MethodProxy<R (C::*)(A...)>>* bind_method(R (C::*member)(A...), std::int32_t extra = 0)
{
    return new Function<vyn::rt::MethodProxy<R (C::*)(A...)>>(member, extra);
}

}  // namespace orvel::runtime_compiler
