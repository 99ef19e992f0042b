/* Test module "foo": two native words, its version word read from the host's table. */
#include <dlfcn.h>
#include <stdint.h>

/* Registers two native words by calling a function whose address comes from the host's exported
   table, and keeps that table for later calls. */
typedef struct { const char* name; uint32_t value; uint32_t kind; } Word;
typedef int (*AddWords)(const Word*, const char*);
typedef void (*Print)(const char*, ...);

static uint32_t* table;

static int foo_answer(void) { return 42; }
static uint32_t foo_version(void) { return table ? table[16] : 0; }

static const Word words[] = {
    {"foo_answer", 0, 0x26},
    {"foo_version", 0, 0x26},
    {0, 0, 0},
};

const char* vynDllFooInit(void* host)
{
    static Word w[3];
    table = (uint32_t*)dlsym(host, "vynDllMem");
    if (!table) return "vynDllMem";
    /* The all-zero last entry is copied as well, so the list handed over still has its end entry. */
    for (int i = 0; i < 3; ++i) w[i] = words[i];
    /* The field has 32 bits, so only a function address below 4 GiB fits. */
    w[0].value = (uint32_t)(uintptr_t)foo_answer;
    w[1].value = (uint32_t)(uintptr_t)foo_version;
    ((AddWords)(uintptr_t)table[1])(w, "extern Int foo_answer(void);extern UInt32 foo_version(void);");
    return 0;
}

void vynDllFooExit(void)
{
    if (table) ((Print)(uintptr_t)table[7])("foo exit\n");
}
