// Stopwatch: the process-wide instance.
#include "foundation/time/stopwatch.h"

namespace orvel {

Stopwatch& global_timer() {
    static Stopwatch timer;
    return timer;
}

}  // namespace orvel
