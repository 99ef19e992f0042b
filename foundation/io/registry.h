// Per-stream registries: numbering of class names and object identities within one stream.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/core/error_info.h"
#include "foundation/io/factory.h"

namespace orvel {
class AbstractFactory;
class PtrRefs;
}  // namespace orvel

namespace orvel::io {

class Stream;
class OStream;
class IStream;

// The record currently read: the object found or the factory to use.
struct ReadSlot {
    void*            object = nullptr;   // out: the object of a reference
    AbstractFactory* factory = nullptr;  // in: the caller's factory; out: the factory to use
    const void*      kind = nullptr;     // in: the kind of record the caller reads
};

class Registry {
public:
    static constexpr uint32_t id_size = 4;

    virtual ~Registry() = default;
    virtual void clear() { clear_objects(); clear_factories(); }
    virtual void clear_objects() = 0;
    virtual void clear_factories() = 0;
    // True when a new record was opened and its factory reference written.
    virtual bool write_head(OStream& stream, const void* object, const char* type_name, bool unshared) = 0;
    // True when the record opens a new object; `id` receives the id read (0 when none).
    virtual bool read_head(IStream& stream, ReadSlot& slot, int32_t& id) = 0;
    virtual void register_loaded(void* object, int32_t id, const void* kind = &object_kind_tag) = 0;
    virtual void forget_object(int32_t id) = 0;
    virtual bool skip_head(IStream& stream) = 0;

    // The counts block read for a shared object, or none.
    virtual PtrRefs* counts_block_of(const void* object) const = 0;
    virtual void     set_counts_block(const void* object, PtrRefs* block) = 0;
};

// The tables shared by both codings of factory references.
// Invariants: `factories_read_[i]` answers index i + 1 (none when no factory has that name);
// a name in `names_written_` has index (number of names written before it) + 1; `defined_`
// holds every id that opened a record in this stream, loaded or not.
class BasicRegistry : public Registry {
public:
    BasicRegistry();

    void clear_objects() override;
    void clear_factories() override;
    bool write_head(OStream& stream, const void* object, const char* type_name, bool unshared) override;
    bool read_head(IStream& stream, ReadSlot& slot, int32_t& id) override;
    void register_loaded(void* object, int32_t id, const void* kind = &object_kind_tag) override;
    void forget_object(int32_t id) override;
    bool skip_head(IStream& stream) override;

    PtrRefs* counts_block_of(const void* object) const override;
    void     set_counts_block(const void* object, PtrRefs* block) override;

    virtual bool             write_factory(OStream& stream, const std::string& name) = 0;
    virtual AbstractFactory* read_factory(IStream& stream, bool report_missing) = 0;

protected:
    bool             write_new_name_(OStream& stream, const std::string& name);
    AbstractFactory* read_name_(IStream& stream, int32_t length, bool report_missing);
    AbstractFactory* resolve_index_(IStream& stream, int32_t index);
    // The index of a name already written, or (names written) + 1.
    int32_t          name_index_(const std::string& name) const;
    int32_t          names_written_count_() const { return int32_t(names_written_.size()); }

private:
    struct Loaded {
        void*       object;
        const void* kind;  // null for an object skipped on input
    };
    std::unordered_map<int32_t, Loaded>          loaded_;
    std::unordered_set<int32_t>                  defined_;
    std::vector<AbstractFactory*>                factories_read_;
    std::unordered_set<int32_t>                  written_;
    std::unordered_map<std::string, int32_t>     names_written_;
    std::unordered_map<const void*, PtrRefs*>    counts_blocks_;
};

// The current coding: a new name is int32 0, int32 length, the name; a known one its index.
class Registry2 : public BasicRegistry {
public:
    bool             write_factory(OStream& stream, const std::string& name) override;
    AbstractFactory* read_factory(IStream& stream, bool report_missing) override;
};

// The legacy coding: a new name is int32 length (not 0), the name; a known one int32 0 and its
// index. Streams without header are read with it.
class Registry1 : public BasicRegistry {
public:
    bool             write_factory(OStream& stream, const std::string& name) override;
    AbstractFactory* read_factory(IStream& stream, bool report_missing) override;
};

// Failure details of factory references.
class InvalidFactoryNameLengthError : public ErrorInfo {
public:
    explicit InvalidFactoryNameLengthError(int32_t length) : length_(length) {}
    size_t write(char* buffer, size_t capacity) const override;

private:
    int32_t length_;
};

class InvalidFactoryIdError : public ErrorInfo {
public:
    InvalidFactoryIdError(int32_t index, int32_t count) : index_(index), count_(count) {}
    size_t write(char* buffer, size_t capacity) const override;

private:
    int32_t index_;
    int32_t count_;
};

}  // namespace orvel::io
