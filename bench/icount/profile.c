/* Guest-instruction profile for qemu-user, loaded with
 *   qemu-i386 -plugin profile.so,out=FILE program ...
 * Counts the executed guest instructions of every translation block (inline adds, so the counts
 * repeat exactly run to run) and writes, at exit, one line per block start address:
 *   <address hex> <instructions>
 * bench/icount/profile.sh names the addresses with the program's symbols. A block translated
 * again (code written over, or flushed) gets a second counter: the lines are summed by address.
 * qemu's plugin header is not packaged: the few calls used are declared here (plugin API 1). */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*udata_cb_t)(qemu_plugin_id_t id, void* data);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr,
                                              uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, udata_cb_t cb, void* data);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* Counters are never moved once handed to qemu: they live in chunks that are only added. */
struct Block {
    uint64_t address;
    uint64_t count;
};
enum { CHUNK_BLOCKS = 65536 };
struct Chunk {
    struct Chunk* next;
    unsigned used;
    struct Block blocks[CHUNK_BLOCKS];
};

static struct Chunk* g_chunks;
static const char* g_out = "icount-profile.txt";

static struct Block* block_new_(uint64_t address)
{
    if (!g_chunks || g_chunks->used == CHUNK_BLOCKS) {
        struct Chunk* c = calloc(1, sizeof *c);
        if (!c) return NULL;
        c->next = g_chunks;
        g_chunks = c;
    }
    struct Block* b = &g_chunks->blocks[g_chunks->used++];
    b->address = address;
    return b;
}

static void translated_(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    struct Block* b = block_new_(qemu_plugin_tb_vaddr(tb));
    if (b) qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->count, qemu_plugin_tb_n_insns(tb));
}

static void finished_(qemu_plugin_id_t id, void* data)
{
    (void)id, (void)data;
    FILE* f = fopen(g_out, "w");
    if (!f) {
        fprintf(stderr, "icount profile: cannot write %s\n", g_out);
        return;
    }
    for (struct Chunk* c = g_chunks; c; c = c->next)
        for (unsigned i = 0; i < c->used; ++i)
            if (c->blocks[i].count) fprintf(f, "%" PRIx64 " %" PRIu64 "\n", c->blocks[i].address, c->blocks[i].count);
    fclose(f);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info,
                                                               int argc, char** argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i)
        if (strncmp(argv[i], "out=", 4) == 0) g_out = argv[i] + 4;
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated_);
    qemu_plugin_register_atexit_cb(id, finished_, NULL);
    return 0;
}
