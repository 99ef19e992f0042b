// The temporaries "<target>.<pid>.tmp" a writer fills beside a file and renames over it once
// complete: what a killed writer leaves behind is recognisable by the pid in its name.
#pragma once

#include <string>

namespace orvel::platform {

// "<target>.<pid of this process>.tmp".
std::string temporary_path(const std::string& target);

// Removes the temporaries of target whose process no longer runs (killed while it wrote them).
// Those of this process and of running processes stay: their writers may still be at work. A
// process that cannot be signalled for want of permission runs. Returns how many were removed.
int remove_stale_temporaries(const std::string& target);

}  // namespace orvel::platform
