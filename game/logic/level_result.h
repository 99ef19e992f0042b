// The result of a finished level, and the records the game manager receives for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "foundation/io/object.h"

namespace orvel::ek {

class LevelResultI : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::LevelResultI")

    virtual std::string first_text() const = 0;
    virtual int32_t     number() const { return -1; }
    virtual std::string second_text() const = 0;
    virtual std::string third_text() const = 0;
    virtual bool        query(int32_t a, int32_t b) const = 0;
    // Orders results.
    virtual bool        less(const LevelResultI& other) const = 0;
};

// Kills, altars, map discovered and score, all 0 at first. Its texts are empty and all simple
// results compare equal.
class LevelResultSimple : public LevelResultI {
    ORVEL_STORED_TYPE("class orvel::ek::LevelResultSimple")

    LevelResultSimple() : values_(new Values{}) {}
    LevelResultSimple(const LevelResultSimple& other) : LevelResultI(other), values_(new Values(*other.values_)) {}
    LevelResultSimple& operator=(const LevelResultSimple&) = delete;

    // Version 2, kills, altars, map discovered, score (int32 each). A version of 0 reads kills and
    // altars only, 1 also the score.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    std::string first_text() const override { return {}; }
    std::string second_text() const override { return {}; }
    std::string third_text() const override { return {}; }
    bool        query(int32_t, int32_t) const override { return false; }
    bool        less(const LevelResultI&) const override { return false; }

    void    set_kills(int32_t value) { values_->kills = value; }
    void    set_altars(int32_t value) { values_->altars = value; }
    void    set_map_discovered(int32_t value) { values_->map_discovered = value; }
    void    set_score(int32_t value) { values_->score = value; }
    int32_t kills() const { return values_->kills; }
    int32_t altars() const { return values_->altars; }
    int32_t map_discovered() const { return values_->map_discovered; }
    int32_t score() const { return values_->score; }

private:
    struct Values {
        int32_t kills, altars, map_discovered, score;
    };
    std::unique_ptr<Values> values_;
};

struct GameResultRecord {
    SharedPtr<LevelResultI> result;
    std::vector<int32_t>    numbers;
    std::vector<int32_t>    second_numbers;
};

class GameResultInfo {
public:
    // Appends, then orders all records by their results (not stable).
    void add(const GameResultRecord& record);
    const std::vector<GameResultRecord>& records() const { return records_; }

private:
    std::vector<GameResultRecord> records_;
};

}  // namespace orvel::ek
