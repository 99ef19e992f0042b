// | int32 version | int32 n | n x ( string key | int32 m | m x entry ) |
// entry: | int32 version | strings (int32 count, -2 then the count) | result (shared handle) |
#include "game/logic/results_manager.h"

#include <exception>

#include "foundation/io/exists.h"
#include "foundation/io/object_record.h"
#include "foundation/io/object_stream_file.h"

namespace orvel::ek {

namespace {

// A count of records of at least `least` bytes each that the bytes left can hold; otherwise the
// stream fails.
bool count_fits_(io::IStream& stream, int32_t count, int64_t least)
{
    int64_t left = stream.remaining_();
    if (count >= 0 && (left < 0 || count <= left / least)) return true;
    stream.add_failure_(io::state_fail);
    return false;
}

}  // namespace

ResultsManager::ResultsManager(std::string folder) : folder_(std::move(folder))
{
    try {
        load_();
    } catch (const std::exception&) {
        // What was read before the damage stays.
    }
}

void ResultsManager::load_()
{
    std::string path = file_path();
    if (!io::exists(path)) return;
    io::IFStream stream(path.c_str(), io::mode_binary, io::state_bad | io::state_fail);
    int32_t version = 0, count = 0;
    stream.read_int32(version);
    stream.read_int32(count);
    if (stream.fail() || !count_fits_(stream, count, 8)) return;
    for (int32_t i = 0; i < count; ++i) {
        std::string key;
        int32_t     entries = 0;
        stream.read_string(key);
        stream.read_int32(entries);
        if (stream.fail() || !count_fits_(stream, entries, 8)) return;
        Entries set;
        for (int32_t k = 0; k < entries; ++k) {
            ResultEntry entry;
            int32_t     entry_version = 0;
            stream.read_int32(entry_version);
            io::read_string_vector(stream, entry.texts);
            io::read_shared(stream, entry.result);
            if (stream.fail()) return;
            set.insert(entry);   // after its equals
        }
        results_[key] = std::move(set);
    }
}

}  // namespace orvel::ek
