/*
 * Puts 200000 integer keys, the multiples of 7, into a table that grows from 128 to 524288 slots,
 * then looks each up and sums the values modulo 1000.
 */
#include "bench_clock.h"
#include "hash_table.h"
int main(void)
{
    double t0 = bench_ms();
    Table t;
    table_init(&t, 128);
    for (int i = 0; i < 200000; i++) table_put(&t, (uint32_t)(i * 7), NULL, i);
    int sum = 0;
    for (int i = 0; i < 200000; i++) sum += table_at(&t, (uint32_t)(i * 7), NULL)->value % 1000;
    double t1 = bench_ms();
    printf("run %.0f ms\n%d\n", t1 - t0, sum);
    return 0;
}
