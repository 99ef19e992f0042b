/* Guest-instruction counter for qemu-user, loaded with
 *   qemu-i386 -plugin icount.so[,clock=N] program ...
 * Counts every executed guest instruction (inline adds per instruction, so the counts repeat
 * exactly run to run) and writes to standard error, at exit:
 *   icount total <instructions>
 *   icount mark <k> <instructions so far>      one line per clock read (clock_gettime)
 * A clock read is a mark: programs read the clock just before and after their run phase, so the
 * run phase is the difference of the last two marks. clock=N keeps only reads of clock id N.
 * qemu's plugin header is not packaged: the few calls used are declared in qemu_plugin_api.h. The
 * plugin is a host program, built with the host compiler (bench/run.sh does it). */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qemu_plugin_api.h"

enum { MAX_MARKS = 4096 };

static uint64_t g_count;
static uint64_t g_marks[MAX_MARKS];
static unsigned g_mark_count;
static long g_clock = -1;   /* -1: every clock */

static void translated_(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    count_insns(tb, &g_count);
}

static void syscall_(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                     uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (num != SYS_CLOCK_GETTIME && num != SYS_CLOCK_GETTIME64) return;
    if (g_clock >= 0 && (long)(uint32_t)a1 != g_clock) return;
    if (g_mark_count < MAX_MARKS) g_marks[g_mark_count++] = g_count;
}

static void finished_(qemu_plugin_id_t id, void* data)
{
    (void)id, (void)data;
    fprintf(stderr, "icount total %" PRIu64 "\n", g_count);
    for (unsigned k = 0; k < g_mark_count; ++k) fprintf(stderr, "icount mark %u %" PRIu64 "\n", k, g_marks[k]);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info,
                                                               int argc, char** argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i)
        if (strncmp(argv[i], "clock=", 6) == 0) g_clock = strtol(argv[i] + 6, NULL, 10);
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated_);
    qemu_plugin_register_vcpu_syscall_cb(id, syscall_);
    qemu_plugin_register_atexit_cb(id, finished_, NULL);
    return 0;
}
