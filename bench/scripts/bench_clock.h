/* The run-phase clock of the C programs: milliseconds of process CPU time, as Lua's os.clock. */
#include <stdio.h>
#include <time.h>
static double bench_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
