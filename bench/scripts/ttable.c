/*
 * Puts 200000 text keys, k0 to k199999, into the table, then finds each by its contents and sums
 * the values modulo 1000.
 */
#include "bench_clock.h"
#include "hash_table.h"
int main(void)
{
    double t0 = bench_ms();
    Table t;
    table_init(&t, 128);
    char key[16];
    for (int i = 0; i < 200000; i++) {
        snprintf(key, sizeof key, "k%d", i);
        /* The table keeps the pointer, and key is overwritten on the next turn, so each entry
           needs its own copy. */
        table_put(&t, 0, strdup(key), i);
    }
    int sum = 0;
    for (int i = 0; i < 200000; i++) {
        snprintf(key, sizeof key, "k%d", i);
        sum += table_at(&t, 0, key)->value % 1000;
    }
    double t1 = bench_ms();
    printf("run %.0f ms\n%d\n", t1 - t0, sum);
    return 0;
}
