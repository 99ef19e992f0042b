/* Guest-instruction profile for qemu-user, the sibling of icount.c:
 *   qemu-i386 -plugin iprof.so,out=FILE[,clock=N][,whole=on] program ...
 * Counts the instructions of every translation block by its start address (inline adds, so the
 * counts repeat exactly run to run) and writes FILE at exit, one line a block address:
 *   <address hex> <instructions>
 * limited to the run phase, between the last two clock reads (clock_gettime; clock=N keeps only
 * reads of clock id N), or the whole run when the program read the clock fewer than twice or `whole=on`
 * is given (start-up and compiling).
 * bench/icount/profile.py turns the file into functions of the program, libraries and generated code.
 * Plugin API 1, declared in qemu_plugin_api.h. */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qemu_plugin_api.h"

enum { CHUNK = 4096 };

/* One translation; a block translated again gets a second record of the same address. Records sit
 * in chunks that never move, since the inline adds hold their addresses. */
struct Block {
    uint64_t vaddr;
    uint64_t count;
};

static struct Block** g_chunks;
static size_t g_chunk_cap;
static size_t g_blocks;
/* Counts at the last two clock reads, by record index (records made later count from 0). */
static uint64_t* g_mark[2];
static size_t g_mark_len[2];
static unsigned g_marks;
static long g_clock = -1;
static int g_whole;
static const char* g_out = "iprof.out";

static struct Block* block_(size_t i) { return &g_chunks[i / CHUNK][i % CHUNK]; }

static void translated_(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    if (g_blocks / CHUNK >= g_chunk_cap) {
        g_chunk_cap = g_chunk_cap ? g_chunk_cap * 2 : 64;
        g_chunks = realloc(g_chunks, g_chunk_cap * sizeof *g_chunks);
    }
    if (g_blocks % CHUNK == 0) g_chunks[g_blocks / CHUNK] = calloc(CHUNK, sizeof(struct Block));
    struct Block* b = block_(g_blocks++);
    b->vaddr = qemu_plugin_tb_vaddr(tb);
    count_insns(tb, &b->count);
}

static void syscall_(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                     uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (g_whole || (num != SYS_CLOCK_GETTIME && num != SYS_CLOCK_GETTIME64)) return;
    if (g_clock >= 0 && (long)(uint32_t)a1 != g_clock) return;
    free(g_mark[0]);
    g_mark[0] = g_mark[1];
    g_mark_len[0] = g_mark_len[1];
    g_mark[1] = malloc((g_blocks + 1) * sizeof(uint64_t));
    g_mark_len[1] = g_blocks;
    for (size_t i = 0; i < g_blocks; ++i) g_mark[1][i] = block_(i)->count;
    ++g_marks;
}

static int by_address_(const void* a, const void* b)
{
    const struct Block* x = a;
    const struct Block* y = b;
    return x->vaddr < y->vaddr ? -1 : x->vaddr > y->vaddr;
}

static void finished_(qemu_plugin_id_t id, void* data)
{
    (void)id, (void)data;
    struct Block* rows = malloc((g_blocks + 1) * sizeof *rows);
    for (size_t i = 0; i < g_blocks; ++i) {
        uint64_t count = block_(i)->count;
        if (g_marks >= 2) {
            uint64_t end = i < g_mark_len[1] ? g_mark[1][i] : 0;
            uint64_t start = i < g_mark_len[0] ? g_mark[0][i] : 0;
            count = end - start;
        }
        rows[i].vaddr = block_(i)->vaddr;
        rows[i].count = count;
    }
    qsort(rows, g_blocks, sizeof *rows, by_address_);
    FILE* f = fopen(g_out, "w");
    if (!f) {
        fprintf(stderr, "iprof: cannot write %s\n", g_out);
        return;
    }
    for (size_t i = 0; i < g_blocks;) {
        size_t j = i;
        uint64_t sum = 0;
        for (; j < g_blocks && rows[j].vaddr == rows[i].vaddr; ++j) sum += rows[j].count;
        if (sum) fprintf(f, "%" PRIx64 " %" PRIu64 "\n", rows[i].vaddr, sum);
        i = j;
    }
    fclose(f);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info,
                                                               int argc, char** argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "clock=", 6) == 0) g_clock = strtol(argv[i] + 6, NULL, 10);
        if (strncmp(argv[i], "out=", 4) == 0) g_out = argv[i] + 4;
        if (strcmp(argv[i], "whole=on") == 0) g_whole = 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated_);
    qemu_plugin_register_vcpu_syscall_cb(id, syscall_);
    qemu_plugin_register_atexit_cb(id, finished_, NULL);
    return 0;
}
