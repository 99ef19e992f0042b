// Log selections: which levels and verbosity values of a channel name are written.
#pragma once

#include "platform/lock.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace orvel {

// Level bits of selections and channel flags.
enum LogLevelBits : unsigned { log_error_bit = 1, log_warning_bit = 2, log_message_bit = 4 };
enum LogLevel : int { log_level_error = 0, log_level_warning = 1, log_level_message = 2 };

// One per channel name (a registry keyed by name), plus the master selection "!" that every entry
// must pass and the default selection "*" for names without one. An entry of level L and value v
// passes when suppression <= 0 and thresholds[L] >= v. Registered selections never move.
struct LogSelection {
    int32_t suppression = 0;
    int32_t thresholds[3] = {INT32_MAX, INT32_MAX, INT32_MAX};  // error, warning, message

    bool allows(int level, int32_t value) const
    {
        return suppression <= 0 && thresholds[level] >= value;
    }
    // For each level bit set: a threshold below value is raised to it.
    void enable_up_to(unsigned levels, int32_t value);
    // For each level bit set: a threshold above value - 1 is lowered to value - 1.
    void disable_from(unsigned levels, int32_t value);
};

// "!" gives the master selection, "*" the default one, any other name its registered selection
// or null.
LogSelection* log_selection(const char* name);
// The same, registering a copy of the default selection when the name has none.
LogSelection& log_selection_for(const char* name);
// Under the log lock: disable_from(levels, value) on the name's selection.
void          configure_log_channel(const char* name, unsigned levels, int32_t value);

// The process-wide log lock: guards the selection registry and the creation of log streams.
platform::RecursiveLock& log_lock();

// Applies a selection text (the ".log.ini" format). Returns warnings about lines it ignored.
std::vector<std::string> apply_log_selection_text(std::istream& in);
// Reads the ".log.ini" file beside the executable, once per process, at the first entry; a
// missing file leaves everything on. Warnings about ignored lines are then logged.
void                     load_log_ini();

// Entries of the calling thread are switched off while its count is above 0; the log raises it
// while it opens its file or reads its selection file, so that their own reports stay out.
struct LogSuppressionScope {
    LogSuppressionScope();
    ~LogSuppressionScope();
    LogSuppressionScope(const LogSuppressionScope&) = delete;
    LogSuppressionScope& operator=(const LogSuppressionScope&) = delete;
    static bool active();
};

}  // namespace orvel
