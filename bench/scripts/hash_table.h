/* The C programs' hash table: open addressing with linear probing, doubled at half full. Keys are
 * integers or texts (compared by contents). */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
/* A zeroed slot counts as empty. text is kept as a pointer, not copied, so the string must stay
   unchanged while the table is in use. */
typedef struct { uint32_t key; const char* text; int value; int used; } Slot;
/* mask is the slot count less one and works as a bit mask only if the count is a power of two. */
typedef struct { Slot* slots; uint32_t mask, n; } Table;
static uint32_t hash_int(uint32_t k) { k *= 2654435761u; return k ^ (k >> 15); }
static uint32_t hash_text(const char* s) { uint32_t h = 2166136261u; while (*s) h = (h ^ (unsigned char)*s++) * 16777619u; return h; }
static void table_init(Table* t, uint32_t size) { t->slots = calloc(size, sizeof(Slot)); t->mask = size - 1; t->n = 0; }
/* Returns the slot holding the key, or the empty slot where it would go, so callers check used.
   The probe ends because at least half the slots stay empty. One table must hold one kind of key,
   since a text lookup runs strcmp on the used slots it meets. */
static Slot* table_at(Table* t, uint32_t key, const char* text)
{
    for (uint32_t i = (text ? hash_text(text) : hash_int(key)) & t->mask;; i = (i + 1) & t->mask) {
        Slot* s = &t->slots[i];
        if (!s->used || (text ? strcmp(s->text, text) == 0 : s->key == key)) return s;
    }
}
static void table_put(Table* t, uint32_t key, const char* text, int value);
static void table_grow(Table* t)
{
    Table old = *t;
    table_init(t, (old.mask + 1) * 2);
    /* Entries are put in again rather than copied, because a slot's index depends on the mask. */
    for (uint32_t i = 0; i <= old.mask; i++)
        if (old.slots[i].used) table_put(t, old.slots[i].key, old.slots[i].text, old.slots[i].value);
    free(old.slots);
}
static void table_put(Table* t, uint32_t key, const char* text, int value)
{
    /* With 128 slots, the 65th entry gives 2 * 65 = 130 > 128 and doubles the table first. Growing
       after table_at would leave s pointing into freed slots. */
    if (2 * (t->n + 1) > t->mask + 1) table_grow(t);
    Slot* s = table_at(t, key, text);
    if (!s->used) { s->used = 1; s->key = key; s->text = text; t->n++; }
    s->value = value;
}
