/*
 * Runs a sieve over the odd numbers 3 to 16383 for 2000 passes and prints the CPU time with the
 * last pass's count of primes, 1899.
 */
#include "bench_clock.h"
static unsigned char flags[8191];
int main(void)
{
    double t0 = bench_ms();
    int count = 0;
    for (int pass = 0; pass < 2000; pass++) {
        count = 0;
        for (int i = 0; i < 8191; i++) flags[i] = 1;
        for (int i = 0; i < 8191; i++) {
            if (flags[i]) {
                int prime = i + i + 3;
                /* flags[i] stands for 2i + 3, so an index step of prime is a value step of 2 *
                   prime: i = 0 clears indexes 3 and 6, the numbers 9 and 15. */
                for (int k = i + prime; k < 8191; k += prime) flags[k] = 0;
                count++;
            }
        }
    }
    double t1 = bench_ms();
    printf("run %.0f ms\n%d\n", t1 - t0, count);
    return 0;
}
