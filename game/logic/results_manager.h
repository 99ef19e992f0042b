// The stored level results, read from "results.mfd" in the results folder at start-up.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "game/logic/level_result.h"

namespace orvel::ek {

class ResultEntry {
public:
    virtual ~ResultEntry() = default;
    std::vector<std::string> texts;
    SharedPtr<LevelResultI>  result;
};

// Orders entries by their results; an entry without a result comes first.
struct ResultEntryLess {
    bool operator()(const ResultEntry& a, const ResultEntry& b) const
    {
        if (!a.result || !b.result) return !a.result && b.result;
        return a.result->less(*b.result);
    }
};

class ResultsManager {
public:
    using Entries = std::multiset<ResultEntry, ResultEntryLess>;   // equal ones in insertion order

    // Reads the results file when there is one. A damaged file keeps the map entries read
    // completely before the damage; no error leaves the constructor.
    explicit ResultsManager(std::string folder);
    virtual ~ResultsManager() = default;

    std::string                           file_path() const { return folder_ + "/" + "results.mfd"; }
    const std::map<std::string, Entries>& results() const { return results_; }

private:
    void load_();

    std::string                    folder_;
    std::map<std::string, Entries> results_;
};

}  // namespace orvel::ek
