#include "bench_clock.h"
/* The C form of a task: a resumable step function keeping its state in a struct. */
typedef struct { int k; } Stepper;
static int value;
__attribute__((noinline)) static void stepper_resume(Stepper* s) { s->k++; value = (value * 3 + s->k) % 1000003; }
int main(void)
{
    double t0 = bench_ms();
    Stepper s = {0};
    for (int i = 0; i < 1000000; i++) stepper_resume(&s);
    double t1 = bench_ms();
    printf("run %.0f ms\n%d\n", t1 - t0, value);
    return 0;
}
