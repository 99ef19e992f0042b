/* The few calls of qemu's TCG plugin API (version 1) the counting plugins use. qemu's plugin header
 * is not packaged, so they are declared here. Each plugin includes this once. */
#ifndef BENCH_ICOUNT_QEMU_PLUGIN_API_H
#define BENCH_ICOUNT_QEMU_PLUGIN_API_H
#include <stddef.h>
#include <stdint.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2,
                             uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8);
typedef void (*udata_cb_t)(qemu_plugin_id_t id, void* data);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn, enum qemu_plugin_op op, void* ptr,
                                                uint64_t imm);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, syscall_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, udata_cb_t cb, void* data);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* Adds one to *counter for each instruction of tb that runs. An add per instruction, not one of
 * qemu_plugin_tb_n_insns per block: when an instruction crosses into the next page, the block before
 * it still lists its first bytes as a last instruction, though the block ends before it and the
 * instruction runs as a block of its own; only the instructions that run get their adds. */
static inline void count_insns(struct qemu_plugin_tb* tb, uint64_t* counter)
{
    size_t n = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < n; ++i)
        qemu_plugin_register_vcpu_insn_exec_inline(qemu_plugin_tb_get_insn(tb, i), QEMU_PLUGIN_INLINE_ADD_U64, counter, 1);
}
/* i386 system call numbers of the two clock reads. */
enum { SYS_CLOCK_GETTIME = 265, SYS_CLOCK_GETTIME64 = 403 };

#endif
