/*
 * Fills an array from a fixed number sequence, bubble-sorts it ascending and prints the CPU time
 * with a checksum that depends on the order.
 */
#include "bench_clock.h"
static int a[3000];
int main(void)
{
    double t0 = bench_ms();
    int n = 3000, x = 1;
    /* x stays below 65536, so the product peaks near 85.8 million and fits an int. */
    for (int i = 0; i < n; i++) { x = (x * 1309 + 13849) % 65536; a[i] = x; }
    for (int i = 0; i < n - 1; i++)
        for (int j = 0; j < n - 1 - i; j++)
            if (a[j] > a[j + 1]) { int t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; }
    int sum = 0;
    for (int i = 0; i < n; i++) sum = (sum + a[i] * (i % 100 + 1)) % 1000003;
    double t1 = bench_ms();
    printf("run %.0f ms\n%d\n", t1 - t0, sum);
    return 0;
}
