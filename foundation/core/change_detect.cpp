/*
 * Compares a pair of integers with the values seen at the previous poll, so one change is reported
 * once.
 */
#include "foundation/core/change_detect.h"

namespace orvel {

void PairWatcher::reset()
{
    has_value_ = false;
    seen_ = nullptr;
    watched_ = nullptr;
}

bool PairWatcher::poll()
{
    bool changed = false;
    if (watched_ != seen_) {
        seen_ = watched_;
        // The remembered pair belongs to the old pointer and must not be compared with the new
        // one's.
        has_value_ = false;
        changed = true;
    }
    if (watched_) {
        if (!has_value_ || pair_[0] != watched_[0] || pair_[1] != watched_[1]) changed = true;
        pair_[0] = watched_[0];
        pair_[1] = watched_[1];
        has_value_ = true;
    }
    return changed;
}

}  // namespace orvel
