#include "bench_clock.h"
/* Typed calls are direct calls kept out of line; Univ calls go through a function pointer. */
typedef struct Counter { int n; void (*add)(struct Counter*, int); } Counter;
__attribute__((noinline)) static void counter_add(Counter* c, int k) { c->n += k; }
int main(void)
{
    double t0 = bench_ms();
    static Counter c = {0, counter_add};
    Counter* volatile dynamic = &c;
    for (int i = 0; i < 1000000; i++) counter_add(&c, i % 8);
    for (int i = 0; i < 100000; i++) dynamic->add(dynamic, i % 4);
    double t1 = bench_ms();
    printf("run %.0f ms\n%d\n", t1 - t0, c.n);
    return 0;
}
