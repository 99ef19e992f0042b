// Per-stream registries.
#include "foundation/io/registry.h"

#include <cstdio>
#include <string>

#include "foundation/io/factory.h"
#include "foundation/io/io_log.h"
#include "foundation/io/object_stream.h"

namespace orvel::io {

namespace {

// Upper bound on the length of a name read from a stream, checked before the buffer is allocated
// so that a damaged length cannot ask for a huge one.
constexpr int32_t max_name_length = 4096;

// The writer's identity of an object: its address. Addresses are 32-bit on this target and
// never 0 or 1.
int32_t identity_(const void* object)
{
    // On a target with wider pointers the cast below would drop bits and two objects could share
    // one id, so the build stops there.
    static_assert(sizeof(void*) == 4, "object identities are 32-bit addresses");
    return int32_t(reinterpret_cast<uintptr_t>(object));
}

std::string number_(int32_t value)
{
    return std::to_string(value);
}

}  // namespace

// ---- error details ----
size_t InvalidFactoryNameLengthError::write(char* buffer, size_t capacity) const
{
    if (!buffer || capacity == 0) return 0;
    int n = std::snprintf(buffer, capacity, "Invalid factory name length (%d).", int(length_));
    // snprintf returns the length the whole text needs, not what it stored. With length_ 5000 the
    // text is 35 characters; in a buffer of 16 that gives n = 35 but used = 15, the position of
    // the terminator, where the base detail is appended.
    size_t used = n < 0 ? 0 : std::min(size_t(n), capacity - 1);
    return append_base_(buffer, capacity, used);
}

size_t InvalidFactoryIdError::write(char* buffer, size_t capacity) const
{
    if (!buffer || capacity == 0) return 0;
    int n = std::snprintf(buffer, capacity,
                          "Invalid factory id (%d) while loading object. There are %d factories "
                          "loaded at this time.",
                          int(index_), int(count_));
    size_t used = n < 0 ? 0 : std::min(size_t(n), capacity - 1);
    return append_base_(buffer, capacity, used);
}

// ---- BasicRegistry ----
BasicRegistry::BasicRegistry() : loaded_(100), written_(100), names_written_(100) {}

// Empties the reading and the writing side together. Emptying `defined_` lets an id open a record
// again, and the factory numbering is untouched. The tables hold plain pointers, so no object or
// counts block is destroyed here.
void BasicRegistry::clear_objects()
{
    loaded_.clear();
    defined_.clear();
    written_.clear();
    counts_blocks_.clear();
}

// Numbering restarts at 1 on both sides. Writer and reader have to do this at the same point of
// the stream, or an index would select another name.
void BasicRegistry::clear_factories()
{
    factories_read_.clear();
    names_written_.clear();
}

// ---- BasicRegistry::write_head ----
bool BasicRegistry::write_head(OStream& stream, const void* object, const char* type_name,
                               bool unshared)
{
    // Id 1 marks an unshared record. It skips the table below, so the same object written unshared
    // twice produces two full records.
    int32_t id = unshared ? 1 : identity_(object);
    stream.write_int32(id);
    if (stream.fail()) return false;
    // A null object ends as a lone 0 and a known one as its bare id, with nothing after it. Since
    // false also means a failed write, the stream state tells the two apart.
    if (!unshared && (id == 0 || written_.count(id))) return false;
    if (!write_factory(stream, type_name ? type_name : "")) return false;
    // Recorded before the caller goes on to write the contents, so a reference back to the object
    // from inside them becomes a bare id instead of endless recursion.
    if (!unshared) written_.insert(id);
    return true;
}

// ---- BasicRegistry::read_head ----
// An id that opened a record before but has nothing loaded under it (its record failed), or
// one loaded as another kind of record, cannot be resolved: the stream fails instead of reading
// the following bytes as a new record.
bool BasicRegistry::read_head(IStream& stream, ReadSlot& slot, int32_t& id)
{
    id = 0;
    slot.object = nullptr;
    int32_t value = 0;
    stream.read_int32(value);
    if (stream.fail() || value == 0) return false;
    id = value;
    // Unshared records all carry id 1, so it can neither be looked up nor count as already
    // defined.
    if (value != 1) {
        auto found = loaded_.find(value);
        if (found != loaded_.end() || defined_.count(value)) {
            if (found != loaded_.end()) {
                const Loaded& entry = found->second;
                bool object_entry = entry.kind == &object_kind_tag;
                // An entry without a kind satisfies any caller. A caller without a kind accepts
                // any entry except one registered as an ordinary object.
                bool matches = entry.kind == nullptr || entry.kind == slot.kind ||
                               (slot.kind == nullptr && !object_entry);
                if (matches) {
                    slot.object = entry.object;
                    return false;
                }
            }
            std::string text = "Invalid object reference (" + number_(value) + ").";
            log_io_error_(text);
            TextualErrorInfo detail(text.c_str());
            stream.add_failure_(state_fail, &detail);
            return false;
        }
        // Marked before the factory and the contents are read: if either fails, a later reference
        // to this id is rejected above rather than taken for a new record.
        defined_.insert(value);
    }
    // The factory reference is consumed even when the caller brought its own factory, because it
    // lies in the stream either way; only the warning about an unknown name is dropped. The result
    // is true even if no factory was found, so `slot.factory` can still be null.
    AbstractFactory* factory = read_factory(stream, slot.factory == nullptr);
    if (!slot.factory) slot.factory = factory;
    return true;
}

// Registering an id again replaces its entry. Id 1 is left out because it stands for many objects.
void BasicRegistry::register_loaded(void* object, int32_t id, const void* kind)
{
    if (id != 1) loaded_[id] = Loaded{object, kind};
}

// The id stays in `defined_`, so a later reference to it makes read_head fail the stream.
void BasicRegistry::forget_object(int32_t id)
{
    if (id != 1) loaded_.erase(id);
}

// ---- BasicRegistry::skip_head ----
bool BasicRegistry::skip_head(IStream& stream)
{
    int32_t id = 0;
    stream.read_int32(id);
    if (stream.fail() || id == 0) return false;
    // A skipped record's factory reference is still read, since a new name in it takes an index
    // that later references count on.
    if (id == 1 || !loaded_.count(id)) read_factory(stream, false);
    return true;
}

PtrRefs* BasicRegistry::counts_block_of(const void* object) const
{
    auto found = counts_blocks_.find(object);
    return found != counts_blocks_.end() ? found->second : nullptr;
}

void BasicRegistry::set_counts_block(const void* object, PtrRefs* block)
{
    counts_blocks_[object] = block;
}

// With two names written, the first gives 1, the second 2 and an unknown one 3. Callers detect a
// new name by the result exceeding the count.
int32_t BasicRegistry::name_index_(const std::string& name) const
{
    auto found = names_written_.find(name);
    return found != names_written_.end() ? found->second : names_written_count_() + 1;
}

bool BasicRegistry::write_new_name_(OStream& stream, const std::string& name)
{
    stream.write(name.data(), name.size());
    if (stream.fail()) return false;
    // Numbered only once the bytes are out, so a failed write uses up no index. The count is taken
    // before the insertion: the first name gets 1.
    names_written_.emplace(name, names_written_count_() + 1);
    return true;
}

// ---- BasicRegistry::read_name_ ----
// Every name read takes an index, also when no factory has it, so later indexes stay aligned.
AbstractFactory* BasicRegistry::read_name_(IStream& stream, int32_t length, bool report_missing)
{
    // The unsigned comparison also catches negative lengths: -1 becomes 4294967295, far above
    // 4096.
    if (length == 0 || uint32_t(length) > uint32_t(max_name_length)) {
        log_io_error_("Invalid factory name length (" + number_(length) + ").");
        InvalidFactoryNameLengthError detail(length);
        stream.add_failure_(state_fail, &detail);
        return nullptr;
    }
    std::string bytes(size_t(length) + 1, '\0');
    stream.read(bytes.data(), size_t(length));
    if (stream.fail()) {
        log_io_error_("Reading factory name failed.");
        return nullptr;
    }
    // The extra zero byte ends the text even if the stream holds none, and a name containing a
    // zero byte is cut there.
    std::string      name(bytes.c_str());
    AbstractFactory* factory = find_factory(name);
    factories_read_.push_back(factory);
    if (!factory && report_missing) log_io_warning_("`" + name + "' factory not found.");
    return factory;
}

AbstractFactory* BasicRegistry::resolve_index_(IStream& stream, int32_t index)
{
    int32_t count = int32_t(factories_read_.size());
    // Indexes start at 1: with three names read, index 3 gives element 2, while 0 and 4 fail the
    // stream.
    if (index >= 1 && index <= count) return factories_read_[size_t(index - 1)];
    log_io_error_("Invalid factory id (" + number_(index) + ") while loading object. There are " +
                  number_(count) + " factories loaded at the time.");
    InvalidFactoryIdError detail(index, count);
    stream.add_failure_(state_fail, &detail);
    return nullptr;
}

// ---- Registry2 ----
bool Registry2::write_factory(OStream& stream, const std::string& name)
{
    // The first use of "Shape" in a stream writes 0, 5 and the five letters; the next use writes
    // just 1.
    int32_t index = name_index_(name);
    if (index > names_written_count_()) {
        // An empty name never enters the table, so it always arrives here. Its length 0 would be
        // refused on reading, hence the exception before anything of the reference is written.
        if (name.empty())
            report_and_throw(SourceLocation{__FILE__, 45, "orvel::io::Registry2::write_factory"},
                             Exception("Invalid attempt to store empty factory name."));
        stream.write_int32(0);
        if (!stream.fail()) stream.write_int32(int32_t(name.size()));
        if (!stream.fail() && write_new_name_(stream, name)) return true;
        log_io_error_("Failed to write factory name.");
        return false;
    }
    stream.write_int32(index);
    if (!stream.fail()) return true;
    log_io_error_("Failed to write factory id.");
    return false;
}

AbstractFactory* Registry2::read_factory(IStream& stream, bool report_missing)
{
    int32_t value = 0;
    stream.read_int32(value);
    if (stream.fail()) return nullptr;
    // Indexes start at 1, which leaves 0 free to announce a new name.
    if (value != 0) return resolve_index_(stream, value);
    int32_t length = 0;
    stream.read_int32(length);
    if (stream.fail()) {
        log_io_error_("Failed to read factory name length.");
        return nullptr;
    }
    return read_name_(stream, length, report_missing);
}

// ---- Registry1 ----
bool Registry1::write_factory(OStream& stream, const std::string& name)
{
    // The first use of "Shape" writes 5 and the letters; the next writes 0 and 1.
    int32_t index = name_index_(name);
    if (index > names_written_count_()) {
        // A length of 0 would be read back as the marker of a known name, and the following bytes
        // as its index.
        if (name.empty())
            report_and_throw(SourceLocation{__FILE__, 43, "orvel::io::Registry1::write_factory"},
                             Failure("Invalid attempt to store empty factory name."));
        stream.write_int32(int32_t(name.size()));
        if (!stream.fail() && write_new_name_(stream, name)) return true;
        log_io_error_("Failed to write factory name.");
        return false;
    }
    stream.write_int32(0);
    if (!stream.fail()) stream.write_int32(index);
    if (!stream.fail()) return true;
    log_io_error_("Failed to write factory id.");
    return false;
}

AbstractFactory* Registry1::read_factory(IStream& stream, bool report_missing)
{
    int32_t value = 0;
    stream.read_int32(value);
    if (stream.fail()) return nullptr;
    // A nonzero value is the length itself, and read_name_ checks its range.
    if (value != 0) return read_name_(stream, value, report_missing);
    int32_t index = 0;
    stream.read_int32(index);
    if (stream.fail()) {
        log_io_error_("Failed to read factory id.");
        return nullptr;
    }
    return resolve_index_(stream, index);
}

}  // namespace orvel::io
