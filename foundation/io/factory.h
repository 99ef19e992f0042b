// Class factories and the process-wide registry that finds them by stored class name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

#include "foundation/core/exception.h"

namespace orvel {

namespace io {
class Object;

// What a record read from a stream holds, so that a reference resolves only to the kind of
// record its reader expects: an object, a counts block, or a block of one factory or of the
// allocator.
inline const char object_kind_tag = 0;
inline const char counts_kind_tag = 0;
inline const char allocator_kind_tag = 0;
}  // namespace io

// A factory of one class, registered under its stored class name. A second factory under a
// registered name is chained behind the first and found only once the first is gone.
//
// Object addresses handed to and returned by a factory are the addresses of the objects'
// `io::Object` part for persistent classes, and of the objects themselves otherwise.
class AbstractFactory {
public:
    explicit AbstractFactory(std::string name = {});
    virtual ~AbstractFactory();

    virtual void* allocate() = 0;                     // storage for one object, not constructed
    virtual void  destroy(void* object) = 0;          // destroys and frees; nothing for none
    virtual void* create() = 0;                       // a default-constructed object
    virtual void* uninitialized_copy(void* storage, const void* source) = 0;

    const std::string& name() const { return name_; }
    AbstractFactory*   next() const { return next_; }
    // The bytes of raw data a stream may read into one object made by `create`.
    size_t storage_size() const { return storage_size_; }
    // What kind of block `create` makes: blocks read from a stream are only handed back to
    // readers of the same kind.
    const void* kind() const { return kind_; }

    AbstractFactory(const AbstractFactory&) = delete;
    AbstractFactory& operator=(const AbstractFactory&) = delete;

protected:
    size_t      storage_size_ = 0;
    const void* kind_ = this;

private:
    std::string      name_;
    AbstractFactory* next_ = nullptr;
};

// The factory registered under `name`, or none. A name that is not found is tried once more
// with long namespace spellings contracted to the short ones ("graphics::" to "g::" ...).
AbstractFactory* find_factory(const std::string& name);

// A factory was not found: "Factory<name> not found".
class FactoryExc : public Exception {
public:
    explicit FactoryExc(std::string name, int32_t value = 0)
        : name_(std::move(name)), value_(value) {}
    ~FactoryExc() override = default;

    const std::string& name() const { return name_; }
    int32_t            value() const { return value_; }

protected:
    void form_message() const override;

private:
    std::string name_;
    int32_t     value_;
};

[[noreturn]] void throw_factory_exception(const char* name);
[[noreturn]] void throw_factory_exception(const std::string& name);

// The factory of persistent class T, registered under T's declared stored name
// (`T::stored_type_name`) or under a name given explicitly.
template <class T, int N = 3>
class Factory : public AbstractFactory {
public:
    Factory() : Factory(T::stored_type_name) {}
    explicit Factory(std::string name) : AbstractFactory(std::move(name))
    {
        storage_size_ = sizeof(T);
        if constexpr (std::is_base_of_v<io::Object, T>) kind_ = &io::object_kind_tag;
    }

    void* allocate() override { return ::operator new(sizeof(T)); }
    void  destroy(void* object) override { delete to_object_(object); }
    void* create() override { return from_object_(new T); }
    void* uninitialized_copy(void* storage, const void* source) override
    {
        return from_object_(::new (storage) T(*to_object_(const_cast<void*>(source))));
    }

    static T* to_object_(void* address)
    {
        if constexpr (std::is_base_of_v<io::Object, T>)
            return static_cast<T*>(static_cast<io::Object*>(address));
        else
            return static_cast<T*>(address);
    }
    static void* from_object_(T* object)
    {
        if constexpr (std::is_base_of_v<io::Object, T>)
            return static_cast<io::Object*>(object);
        else
            return object;
    }
};

}  // namespace orvel
