/*
 * Stores the numbers of a simple level result as a versioned record, and keeps a list of game
 * results in order as records are added.
 */
#include "game/logic/level_result.h"

#include <algorithm>

#include "foundation/io/object_stream.h"

namespace orvel::ek {

void LevelResultSimple::save(io::OStream& stream)
{
    stream.write_int32(2);
    stream.write_int32(values_->kills);
    stream.write_int32(values_->altars);
    stream.write_int32(values_->map_discovered);
    stream.write_int32(values_->score);
}

void LevelResultSimple::load(io::IStream& stream)
{
    int32_t version = 0;
    stream.read_int32(version);
    stream.read_int32(values_->kills);
    stream.read_int32(values_->altars);
    // Map discovered sits before score although it came in a later version: version 1 holds kills,
    // altars, score. A number the version lacks keeps its present value.
    if (version > 1) stream.read_int32(values_->map_discovered);
    if (version > 0) stream.read_int32(values_->score);
}

void GameResultInfo::add(const GameResultRecord& record)
{
    records_.push_back(record);
    // The whole list is sorted again on each add, so an index or pointer into records() does not
    // stay valid across calls.
    std::sort(records_.begin(), records_.end(), [](const GameResultRecord& a, const GameResultRecord& b) {
        return a.result && b.result && a.result->less(*b.result);
    });
}

}  // namespace orvel::ek
