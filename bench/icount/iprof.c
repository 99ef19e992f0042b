/* Guest-instruction profile for qemu-user, a sibling of icount.c:
 *   qemu-i386 -plugin iprof.so program ... 2> profile
 * Counts the instructions each translation block executes between the program's last two clock reads
 * (the run phase of the bench programs, as icount.c reports it) and writes, at exit, one line per
 * block start that ran:
 *   iprof <start address hex> <instructions>
 * bench/iprof.sh folds the lines onto the symbols of a binary; addresses outside it are generated
 * code or shared libraries. Plugin API 1, declared here as in icount.c. */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
typedef void (*tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*exec_cb_t)(unsigned int vcpu, void* userdata);
typedef void (*syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2,
                             uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8);
typedef void (*udata_cb_t)(qemu_plugin_id_t id, void* data);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, exec_cb_t cb, enum qemu_plugin_cb_flags flags,
                                          void* userdata);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, syscall_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, udata_cb_t cb, void* data);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

enum { SYS_CLOCK_GETTIME = 265, SYS_CLOCK_GETTIME64 = 403 };

/* One record per translated block; a block translated again (code rewritten) gets a new record. */
typedef struct Block {
    uint64_t vaddr;
    uint64_t insns;
    uint64_t count;      /* executions since the last clock read */
    uint64_t previous;   /* executions between the two clock reads before it */
    struct Block* next;
} Block;

static Block* g_blocks;

static void executed_(unsigned int vcpu, void* userdata)
{
    (void)vcpu;
    ((Block*)userdata)->count++;
}

static void translated_(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    Block* b = calloc(1, sizeof *b);
    if (!b) return;
    b->vaddr = qemu_plugin_tb_vaddr(tb);
    b->insns = qemu_plugin_tb_n_insns(tb);
    b->next = g_blocks;
    g_blocks = b;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, executed_, QEMU_PLUGIN_CB_NO_REGS, b);
}

static void syscall_(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                     uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu, (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (num != SYS_CLOCK_GETTIME && num != SYS_CLOCK_GETTIME64) return;
    for (Block* b = g_blocks; b; b = b->next) b->previous = b->count, b->count = 0;
}

static void finished_(qemu_plugin_id_t id, void* data)
{
    (void)id, (void)data;
    for (Block* b = g_blocks; b; b = b->next)
        if (b->previous) fprintf(stderr, "iprof %" PRIx64 " %" PRIu64 "\n", b->vaddr, b->previous * b->insns);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info,
                                                               int argc, char** argv)
{
    (void)info, (void)argc, (void)argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated_);
    qemu_plugin_register_vcpu_syscall_cb(id, syscall_);
    qemu_plugin_register_atexit_cb(id, finished_, NULL);
    return 0;
}
