// Script programs: script routines found by name and signature, called with native arguments.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vyn/binding/type_name.h"

namespace vyn {

struct Task;
class ScriptTask;

// The code address of a bound routine (none until bound).
class VynRoutine {
public:
    // Binds the routine (A + R at most 11 type names, native ones converted); scope names its
    // class (none: a function, its name may carry namespace prefixes). Throws
    // "Undefined VYN routine : ..." when there is none.
    void init(const char* name, const char* scope, const char* const* types, int args, int results);
    void bind_void_ptr(const char* name);   // void name(Ptr)
    // The code address while the script system it was bound in runs; a restart or shut-down
    // since frees that code, and the routine counts as not bound.
    std::uint32_t live_code() const;
    std::uint32_t code = 0;
    std::uint32_t generation = 0;   // the start of the script system the code belongs to
};

class Program : public VynRoutine {
public:
    // Calls the routine with argc words (argv[0] the first argument), leaving its results on the
    // data stack. Throws on a script error (its text), a failed call (a routine not bound in the
    // running start of the script system among them), and `exit` or `reinit` requested by the
    // script. The task does not influence the call.
    void exec(ScriptTask* task, const std::uint32_t* argv, int argc);
    // Prepares the routine as a call on the task instead of running it.
    std::uint32_t set_call(ScriptTask* task, const std::uint32_t* argv, int argc);
};

std::uint32_t pop();   // one word of the current task's data stack

// Argument and result words: integers and pointers as they are, floats as their bit pattern,
// truth values as the scripts' (all bits set for true; any bit set reads as true).
template <class T>
std::uint32_t to_word(T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 0xFFFFFFFFu : 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        float f = static_cast<float>(value);
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uint32_t>(value);
    } else {
        return static_cast<std::uint32_t>(value);
    }
}
template <class T>
T from_word(std::uint32_t w)
{
    if constexpr (std::is_same_v<T, bool>) {
        return w != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        float f;
        std::memcpy(&f, &w, 4);
        return static_cast<T>(f);
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(w);
    } else {
        return static_cast<T>(w);
    }
}

// 64-bit values (Int64, UInt64, Double) take two words, the low one first; on the data stack the
// low word is on top.
template <class T>
constexpr int word_count()
{
    return std::is_arithmetic_v<T> && sizeof(T) == 8 ? 2 : 1;
}
template <class T>
std::uint32_t* put_words(std::uint32_t* at, T value)
{
    if constexpr (word_count<T>() == 2) {
        std::memcpy(at, &value, 8);
        return at + 2;
    } else {
        *at = to_word(value);
        return at + 1;
    }
}
template <class T>
T pop_value()
{
    if constexpr (word_count<T>() == 2) {
        const std::uint32_t words[2] = {pop(), pop()};
        T value;
        std::memcpy(&value, words, 8);
        return value;
    } else {
        return from_word<T>(pop());
    }
}

// The typed forms: a call operator taking the task and N typed arguments, returning R.
template <class R, class... A>
class TypedProgram : public Program {
public:
    R operator()(ScriptTask* task, A... args)
    {
        constexpr int count = (0 + ... + word_count<A>());
        std::uint32_t argv[count + 1] = {};
        std::uint32_t* at = argv;
        ((at = put_words(at, args)), ...);
        (void)at;
        exec(task, argv, count);
        if constexpr (!std::is_void_v<R>) return pop_value<R>();
    }
};
template <class R> using Program0 = TypedProgram<R>;
template <class R, class A1> using Program1 = TypedProgram<R, A1>;
template <class R, class A1, class A2> using Program2 = TypedProgram<R, A1, A2>;
template <class R, class A1, class A2, class A3> using Program3 = TypedProgram<R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4> using Program4 = TypedProgram<R, A1, A2, A3, A4>;

// An owned task handle (none or a task).
class ScriptTask {
public:
    ScriptTask();
    ~ScriptTask();
    ScriptTask(const ScriptTask&) = delete;
    ScriptTask& operator=(const ScriptTask&) = delete;
    bool        is_busy() const;
    bool        is_alive() const;
    Task*       set_current();       // the previously current task
    int         run();               // 1 to go on, else 0; throws as Program::exec does
    void        renew();             // "vynTskNew() failed." when none is made
    const char* function_name() const;   // "NULL" when it executes none
    Task*       handle() const { return live_(); }
    // Forgets the task without deleting it: for a task of a script system stopped since.
    void        abandon() { task_ = nullptr; }

private:
    // The task while the script system that made it runs; a task of an older start is gone with
    // its heap and counts as none.
    Task* live_() const;

    Task*         task_ = nullptr;
    std::uint32_t generation_ = 0;
};

// Native objects as script values. With by_reference, one script object per native address,
// of the class the type callback names (a wrapper of another class, left by a native object that
// died unforgotten at the same address, is replaced); without, the value itself.
using NativeTypeName = const char* (*)(const void* object);
std::uint32_t wrap_object(const void* object, NativeTypeName type_of, bool by_reference);
void*         unwrap_object(std::uint32_t value, bool by_reference);
void          object_register(const void* object, std::uint32_t script_object);
void          object_forget(const void* object);

// The interned copy of a native text (the text itself when it is an interned name).
const char* string_data(const char* text);

}  // namespace vyn
