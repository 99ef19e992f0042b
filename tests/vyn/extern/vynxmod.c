/* Test module "xmod": registers nothing; its exported functions are bound by extern declarations. */
#include <stdint.h>

const char* vynDllXmodInit(void* host)
{
    (void)host;
    return 0;
}

int xmod_triple(int a) { return 3 * a; }
