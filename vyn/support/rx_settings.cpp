/*
 * Reads and changes settings files made of "[section]" and "key=value" lines. A file is parsed
 * when first asked for and then kept in a cache, where sets change only memory; settings_write_all
 * puts the cache on disk. Records and texts come from one pool, so writing or discarding releases
 * everything at once. Texts handed out from the cache end with that release, and the next access
 * reads its file again.
 */
#include "vyn/support/rx_settings.h"

#include "platform/files.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void* default_alloc_(int pool, uint32_t size)
{
    return rx_pool_alloc(pool, size);
}

const SettingsPoolHooks kDefaultHooks = {rx_pool_create, default_alloc_, rx_pool_free,
                                         rx_pool_free_block};

SettingsPoolHooks g_hooks = kDefaultHooks;
// -1 while no pool exists; alloc_ creates one on first use and release_ returns to this state.
int               g_pool = -1;
SettingsFile*     g_cache = nullptr;
// The file find_file_ returned last; settings_get hangs a new section on it.
SettingsFile*     g_current = nullptr;
const char*       g_default_file = nullptr;

constexpr unsigned char kEscape = 0x80;

// When creation fails g_pool stays negative, so the next call tries again. Only running out of
// memory is reported to the user; other failures just give null.
void* alloc_(uint32_t size)
{
    if (g_pool < 0) {
        int pool = g_hooks.create();
        if (pool < 0) {
            if (pool == RX_ERR_MEMORY &&
                rx_report(__FILE__, __LINE__, RX_ERR_MEMORY, "settings: no memory") == RX_ANSWER_DEBUG)
                rx_debug_break();
            return nullptr;
        }
        g_pool = pool;
    }
    return g_hooks.alloc(g_pool, size);
}

char* copy_(const char* text, size_t n)
{
    auto* c = static_cast<char*>(alloc_(static_cast<uint32_t>(n + 1)));
    if (!c) return nullptr;
    std::memcpy(c, text, n);
    c[n] = 0;
    return c;
}

char* copy_(const char* text)
{
    return copy_(text, std::strlen(text));
}

// The free_block hook is optional. Without it a replaced text stays in the pool until the release.
void drop_(void* block)
{
    if (block && g_pool >= 0 && g_hooks.free_block) g_hooks.free_block(g_pool, block);
}

// Equal with bit 0x20 of every character ignored (so case does not count), and with trailing
// blanks of either text matching the other's end. Neither text is read past its terminator.
bool same_(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if ((*a & ~0x20) != (*b & ~0x20)) return false;
    // At least one text has ended here, so rest is what remains of the other. "Abc  " equals "abc"
    // because only blanks remain; "abc d" does not, as the scan stops at "d".
    const char* rest = *a ? a : b;
    while (*rest == ' ') ++rest;
    return !*rest;
}

std::string decode_(const char* text, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // Plain char may be signed, and 0x80 would then compare as a negative number.
        auto c = static_cast<unsigned char>(text[i]);
        if (c == kEscape && i + 1 < n && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (c == kEscape && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == kEscape) {
            out += static_cast<char>(kEscape);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The inverse of decode_. The bytes 80 6E are written as 80 80 6E; left single, they would read
// back as a line feed. An escape before any other byte needs no doubling, since decode_ passes it
// through.
std::string encode_(const char* value)
{
    std::string out;
    for (const char* p = value; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            out += static_cast<char>(kEscape);
            out += 'n';
        } else if (c == kEscape &&
                   (p[1] == 'n' || p[1] == '\n' || static_cast<unsigned char>(p[1]) == kEscape)) {
            // Doubled wherever the next byte written is "n" or the escape itself.
            out += static_cast<char>(kEscape);
            out += static_cast<char>(kEscape);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Why a set would write what does not read back as it was given, or 0. The reader skips a key's
// leading blanks and its tabs, ends it at "=" or a line feed, starts a section at "[", drops
// carriage returns everywhere, ends a section name at "]" and keeps at most a line's buffer of
// any text. Values travel escaped, so only their carriage returns and their length count.
int refused_(const char* section, const char* key, const char* value)
{
    const size_t limit = SETTINGS_BUFFER - 1;
    if (key[0] == ' ' || std::strpbrk(key, "=\t\n\r[") || std::strpbrk(section, "]\r") ||
        std::strchr(value, '\r'))
        return SETTINGS_ERR_REFUSED;
    // The value is measured after encoding because the reader counts the bytes in the file, where
    // a line feed takes two. A text of exactly limit bytes still reads back whole.
    if (std::strlen(key) > limit || std::strlen(section) > limit || encode_(value).size() > limit)
        return SETTINGS_ERR_TOO_LONG;
    return 0;
}

// The refusal, also left as the thread's error code.
int refuse_(const char* section, const char* key, const char* value)
{
    int code = refused_(section, key, value);
    if (code) rx_context()->error_code = code;
    return code;
}

/*
==================
parse_

States: 0 before the first section, 1 in a section name, 2 skipping the rest of a line, 3 at the
start of a line, 4 in a key, 5 in a value. A line feed before a key's "=" drops the text, so
blank lines and lines without "=" are passed over.
==================
*/
bool parse_(FILE* f, SettingsSection** sections)
{
    char buffer[SETTINGS_BUFFER];
    size_t n = 0;
    int state = 0;
    SettingsSection* section = nullptr;
    SettingsKey* key = nullptr;
    const size_t limit = SETTINGS_BUFFER - 1;
    // Decoding waits until the whole value is collected, so an escape pair is never split. Used
    // only in state 5, where key is set.
    auto store_value = [&]() {
        std::string v = decode_(buffer, n);
        key->value = copy_(v.c_str(), v.size());
        return key->value != nullptr;
    };
    for (int ch; (ch = std::fgetc(f)) != EOF;) {
        if (ch == '\r') continue;
        // In a value, a section name or a skipped line, "[" is an ordinary character. In state 4
        // it drops the key text collected so far.
        if (ch == '[' && (state == 0 || state == 3 || state == 4)) {
            auto* s = static_cast<SettingsSection*>(alloc_(sizeof(SettingsSection)));
            if (!s) return false;
            *s = {*sections, nullptr, nullptr};
            *sections = section = s;
            // The section is linked before its name is known. If the file ends inside the brackets
            // the name stays null, and lookups and writes pass over it.
            n = 0;
            state = 1;
            continue;
        }
        switch (state) {
        case 0:
            break;
        case 1:
            if (ch == ']' || n == limit) {
                if (!(section->name = copy_(buffer, n))) return false;
                n = 0;
                state = 2;
                // A name cut at the limit may have been cut by the line feed itself, so the next
                // line starts at once.
                if (ch == '\n') state = 3;
            } else {
                buffer[n++] = static_cast<char>(ch);
            }
            break;
        case 2:
            if (ch == '\n') state = 3;
            break;
        case 3:
        case 4:
            if (ch == '\n') {
                n = 0;
                state = 3;
            } else if ((ch == ' ' && state == 3) || ch == '\t') {
            } else if (ch == '=') {
                // section is never null here: states 3 and 4 can only be reached by way of a
                // section name.
                auto* k = static_cast<SettingsKey*>(alloc_(sizeof(SettingsKey)));
                if (!k) return false;
                *k = {section->keys, copy_(buffer, n), nullptr};
                if (!k->key) return false;
                section->keys = key = k;
                n = 0;
                state = 5;
            } else {
                if (n == limit) n = 0;
                buffer[n++] = static_cast<char>(ch);
                state = 4;
            }
            break;
        case 5:
            if (ch == '\n') {
                if (!store_value()) return false;
                n = 0;
                state = 3;
            } else {
                buffer[n++] = static_cast<char>(ch);
                // A full buffer ends the value, and state 2 skips the rest of the line.
                if (n == limit) {
                    if (!store_value()) return false;
                    n = 0;
                    state = 2;
                }
            }
            break;
        }
    }
    // The last line may lack a line feed. A key still without "=" at the end of the file is
    // dropped.
    if (state == 5 && !store_value()) return false;
    return true;
}

// Returns the cached record or builds one. A file that cannot be opened gives an empty record,
// which lets a later set and write create it. The record joins the cache only once its path is
// copied, so no cached path is null.
SettingsFile* find_file_(const char* path)
{
    for (SettingsFile* f = g_cache; f; f = f->next)
        if (same_(f->path, path)) return g_current = f;
    auto* file = static_cast<SettingsFile*>(alloc_(sizeof(SettingsFile)));
    if (!file) return nullptr;
    *file = {nullptr, copy_(path), nullptr};
    if (!file->path) return nullptr;
    if (FILE* in = std::fopen(orvel::platform::native_path(path).c_str(), "rb")) {
        if (!parse_(in, &file->sections)) file->sections = nullptr;
        std::fclose(in);
    }
    file->next = g_cache;
    g_cache = file;
    return g_current = file;
}

// Writes a temporary file beside the target and renames it over the target, so that a failed
// write never leaves the file cut short.
bool write_file_(const SettingsFile* file)
{
    std::string target = orvel::platform::native_path(file->path);
    std::string temp = target + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat st;
    // mkstemp creates a file only its owner can use, so the target's permissions are copied, or
    // those a newly created file would get.
    if (::stat(target.c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, hence the second call that puts it back.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        std::remove(temp.c_str());
        return false;
    }
    // Parsing and sets both add at the head of the lists, so walking them backwards writes the
    // file's order, with new entries last.
    std::vector<const SettingsSection*> sections;
    for (const SettingsSection* s = file->sections; s; s = s->previous) sections.push_back(s);
    bool ok = true;
    for (auto it = sections.rbegin(); it != sections.rend() && ok; ++it) {
        const SettingsSection* s = *it;
        if (!s->name || !*s->name) continue;
        ok = std::fprintf(out, "\n[%s]\n", s->name) >= 0;
        std::vector<const SettingsKey*> keys;
        for (const SettingsKey* k = s->keys; k; k = k->next) keys.push_back(k);
        for (auto kt = keys.rbegin(); kt != keys.rend() && ok; ++kt) {
            const SettingsKey* k = *kt;
            if (!k->key || !*k->key) continue;
            ok = std::fprintf(out, "%s=%s\n", k->key, encode_(k->value ? k->value : "").c_str()) >= 0;
        }
    }
    // The call stands before "&& ok" so that it runs even after a failure; the stream must be
    // closed either way. The rename comes last, once the data is on disk.
    ok = std::fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

int release_()
{
    int result = 0;
    if (g_pool >= 0) result = g_hooks.release(g_pool);
    g_pool = -1;
    // The records lived in the pool, so these pointers must go with it.
    g_cache = g_current = nullptr;
    return result;
}

}  // namespace

extern "C" {

// The table is copied. Change it only while no pool is open, or the new functions would be given a
// pool that the old ones created.
void settings_set_pool_hooks(const SettingsPoolHooks* hooks)
{
    g_hooks = hooks ? *hooks : kDefaultHooks;
}

/*
==================
settings_get
==================
*/
const char* settings_get(const char* file, const char* section, const char* key,
                         const char* value, int set)
{
    if (!file || !section || !key) return value;
    // Setting a null value is treated as a plain read.
    if (set && !value) set = 0;
    if (set && refuse_(section, key, value)) return value;
    SettingsFile* f = find_file_(file);
    if (!f) return value;
    // The newest entry comes first, so of two sections or keys with the same name the later one in
    // the file wins. A read goes on to older sections of the same name; a set adds a missing key
    // to the first match.
    for (SettingsSection* s = f->sections; s; s = s->previous) {
        if (!s->name || !*s->name || !same_(s->name, section)) continue;
        for (SettingsKey* k = s->keys; k; k = k->next) {
            if (!k->key || !same_(k->key, key)) continue;
            if (set && (!k->value || std::strcmp(k->value, value) != 0)) {
                // Copied before the old text is dropped, so a failed allocation keeps the old
                // value.
                char* copy = copy_(value);
                if (!copy) return value;
                drop_(k->value);   // the replaced value goes back to the pool
                k->value = copy;
            }
            // Belongs to the cache: valid until this key is set to another value or the pool is
            // released.
            return k->value ? k->value : "";
        }
        if (set) {
            auto* k = static_cast<SettingsKey*>(alloc_(sizeof(SettingsKey)));
            if (!k) return value;
            *k = {s->keys, copy_(key), copy_(value)};
            if (!k->key || !k->value) return value;
            s->keys = k;
            return k->value;
        }
    }
    if (set) {
        auto* s = static_cast<SettingsSection*>(alloc_(sizeof(SettingsSection)));
        auto* k = static_cast<SettingsKey*>(alloc_(sizeof(SettingsKey)));
        if (!s || !k) return value;
        *k = {nullptr, copy_(key), copy_(value)};
        *s = {g_current->sections, copy_(section), k};
        // Nothing is linked until every part exists, so a failed allocation leaves the cache as it
        // was.
        if (!k->key || !k->value || !s->name) return value;
        g_current->sections = s;
    }
    return value;
}

const char* settings_get_string(const char* section, const char* key, const char* fallback)
{
    return settings_get(g_default_file, section, key, fallback, 0);
}

int settings_get_string_buffer(const char* section, const char* key, const char* fallback,
                               char* buffer, uint32_t size)
{
    // Only the low 16 bits of the size count: 0x10010 means 16 bytes, and 0x10000 means 0, which
    // leaves the buffer untouched.
    size &= 0xFFFF;
    if (!buffer || !size) return 1;
    const char* text = settings_get_string(section, key, fallback);
    if (!text) text = "";
    std::snprintf(buffer, size, "%s", text);
    return 1;
}

// The fallback travels as text and so takes the same way as a stored value. It applies only when
// the key is absent: "yes" gives 1, while "no" or any other text without a leading number gives 0.
int settings_get_int(const char* file, const char* section, const char* key, int fallback)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", fallback);
    const char* text = settings_get(file, section, key, number, 0);
    char value[15];
    std::snprintf(value, sizeof value, "%s", text ? text : "");
    if (same_(value, "true") || same_(value, "yes")) return 1;
    return std::atoi(value);
}

int settings_get_int_default(const char* section, const char* key, int fallback)
{
    return settings_get_int(g_default_file, section, key, fallback);
}

int settings_set(const char* section, const char* key, const char* value)
{
    // Checked here as well because settings_get returns a text and cannot pass the code on. A
    // result of 1 means only that the text was not refused.
    if (section && key && value)
        if (int code = refuse_(section, key, value)) return code;
    settings_get(g_default_file, section, key, value, 1);
    return 1;
}

// Keeps the pointer, not a copy, so the text must outlive its use here.
void settings_set_default_file(const char* path)
{
    g_default_file = path;
}

// Writes each cached file, changed or not, and goes on after a failure. A failed write shows only
// in the thread's error code; the result is that of the pool's release, which happens in either
// case.
int settings_write_all(void)
{
    for (SettingsFile* f = g_cache; f; f = f->next)
        if (f->path && *f->path && !write_file_(f)) rx_context()->error_code = RX_ERR_MAP_CREATE;
    return release_();
}

// Empties the file in memory without reading it from disk, so the next write replaces its contents
// with whatever was set since. Returns 0 only for a null name or when memory runs out.
int settings_file_reset(const char* file)
{
    if (!file) return 0;
    for (SettingsFile* f = g_cache; f; f = f->next)
        if (same_(f->path, file)) {
            f->sections = nullptr;   // the old blocks go with the pool
            return 1;
        }
    auto* record = static_cast<SettingsFile*>(alloc_(sizeof(SettingsFile)));
    if (!record) return 0;
    *record = {g_cache, copy_(file), nullptr};
    if (!record->path) return 0;
    g_cache = record;
    return 1;
}

int settings_discard(void)
{
    return release_();
}

}  // extern "C"
