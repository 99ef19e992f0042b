/*
 * Times the doubly recursive fib(32) and prints the CPU milliseconds with the result, 2178309.
 */
#include "bench_clock.h"
static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int main(void)
{
    double t0 = bench_ms();
    int r = fib(32);
    double t1 = bench_ms();
    printf("run %.0f ms\n%d\n", t1 - t0, r);
    return 0;
}
