/*
 * Builds a 400000-byte string two bytes at a time in a doubling buffer, then prints the CPU time
 * with a position-weighted checksum plus the length.
 */
#include <stdlib.h>
#include <string.h>
#include "bench_clock.h"
int main(void)
{
    double t0 = bench_ms();
    size_t n = 0, capacity = 16;
    char* s = malloc(capacity);
    for (int i = 0; i < 200000; i++) {
        /* At n = 14 the test 16 >= 16 doubles the buffer to 32 before the write; doubling keeps
           the total copying proportional to the length. */
        if (n + 2 >= capacity) s = realloc(s, capacity *= 2);
        memcpy(s + n, "ab", 2);
        n += 2;
    }
    int sum = 0;
    for (size_t i = 0; i < n; i++) sum = (sum + (unsigned char)s[i] * (int)(i % 7)) % 1000003;
    free(s);
    double t1 = bench_ms();
    printf("run %.0f ms\n%d\n", t1 - t0, sum + (int)n);
    return 0;
}
