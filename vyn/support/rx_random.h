// RXLIB random numbers: L'Ecuyer's combined multiplicative generator and a subtract-with-borrow one.
#pragma once

#include <cstdint>

extern "C" {

// Process-wide state of the combined generator; the script machine's random words step it too.
struct RxRandomState {
    uint32_t s1;   // modulo 2147483563, multiplier 40014; starts at 11
    uint32_t s2;   // modulo 2147483399, multiplier 40692; starts at 21
};
extern RxRandomState rx_random_state;

void     rand_init(uint32_t seed);
void     rx_rand_step(void);
uint32_t rx_rand32(void);
int32_t  rx_rand(void);            // 0 .. 2^31 - 1
int32_t  rx_rand_mod(int32_t n);
float    rx_frand(void);           // [0, 1)
double   rx_drand(void);           // [0, 1)

void     rx_swb_seed(uint32_t seed);
uint32_t rx_swb_next(void);
uint32_t rx_swb_rand31(void);
uint32_t rx_swb_mod(uint32_t n);

}  // extern "C"
