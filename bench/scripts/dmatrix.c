/*
 * Multiplies two 100 x 100 matrices of doubles and prints the CPU time with the sum of the
 * product's elements.
 */
#include "bench_clock.h"
enum { N = 100 };
static double a[N * N], b[N * N], c[N * N];
int main(void)
{
    double t0 = bench_ms();
    /* Adding N keeps the left side of % positive: i = 0, j = 99 gives 1 % 5 = 1, stored as 0.25. */
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) { a[i * N + j] = ((i + j) % 7) * 0.5; b[i * N + j] = ((i - j + N) % 5) * 0.25; }
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            double s = 0;
            for (int k = 0; k < N; k++) s += a[i * N + k] * b[k * N + j];
            c[i * N + j] = s;
        }
    double sum = 0;
    for (int i = 0; i < N * N; i++) sum += c[i];
    double t1 = bench_ms();
    printf("run %.0f ms\n%.2f\n", t1 - t0, sum);
    return 0;
}
