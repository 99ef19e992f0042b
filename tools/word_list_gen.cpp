// Word list generator: turns the machine's word list into the C++ tables of its primitives.
//
//   word_list_gen LIST OUTPUT
//
// LIST is the data file that describes every primitive once (its format is documented at its
// top); OUTPUT receives the primitive descriptors, the named-primitive table with the hash and the
// "$" alias name of each, its name index as primitive_find searches it, the static words of SYSTEM
// and COMPILER (also laid out as the dictionary's image holds them), and the primitive table of single primitives and variant groups. Every name's hash is the runtime's (name_hash.h). Errors are
// reported as "LIST:line: message" and fail the build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vyn/runtime/name_hash.h"

namespace {

// PLAIN, CHECKED and DEBUG double as indices into kPrefix and Entry::member, so their values and
// order must match both. SINGLE lies outside that range and must be tested before a variant is
// used as an index.
enum Variant { SINGLE = -1, PLAIN = 0, CHECKED = 1, DEBUG = 2 };

struct Name {
    std::string   text;
    std::string   vocabulary;
    unsigned long flags;
};

// One per distinct symbol, however many rows mention it. The line is that of the first row, quoted
// when a later row disagrees with it.
struct Primitive {
    std::string   symbol;
    int           variant;
    unsigned long descriptor;
    int           line;
    int           entry;   // index of its primitive-table entry
};

// Either single is set or at least one member is, never both. The output code tells the two kinds
// apart by the sign of single, and a member still at -1 becomes a nullptr.
struct Entry {
    int single = -1;            // primitive index, or
    int member[3] = {-1, -1, -1};   // plain, checked, debug
};

// A descriptor with either bit also refers to a second symbol, the primitive's name with _size
// appended, which must exist at link time.
constexpr unsigned long kInlineFlags = 0x2 | 0x4;
// The mask of flag bits a row may give its words; any other bit is an error.
constexpr unsigned long kWordFlags = 0x200 | 0x400;
const char* const kPrefix[3] = {"_vy_", "_vyChk_", "_vyDeb_"};

std::string g_list;

// Exits at once. OUTPUT is opened for writing only after the whole list has passed, so a bad row
// leaves the previous output as it was.
[[noreturn]] void fail_(int line, const std::string& message)
{
    std::fprintf(stderr, "%s:%d: %s\n", g_list.c_str(), line, message.c_str());
    std::exit(1);
}

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so 010 reads as 8. The value is
// written even when the result is false.
bool number_(const std::string& text, unsigned long* value)
{
    char* end = nullptr;
    *value = std::strtoul(text.c_str(), &end, 0);
    // The empty test is needed because strtoul stops at the terminator of an empty text, which the
    // second test alone would accept.
    return !text.empty() && *end == 0;
}

// Symbols are written unquoted into extern declarations, so they must be valid C++ identifiers.
// Word names are only ever written as string literals and need no such check.
bool symbol_ok_(const std::string& s)
{
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Escaping quotes and backslashes is enough for line structure, as fields are split at white space
// and cannot hold a newline.
std::string quoted_(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string hex_(unsigned long v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%lX", v);
    return buffer;
}

// The runtime's hash of the name, computed by the same function the runtime uses.
std::string hash_(const std::string& name)
{
    return hex_(vyn::name_hash_of(name.data(), std::uint32_t(name.size())));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: word_list_gen LIST OUTPUT\n");
        return 2;
    }
    g_list = argv[1];
    std::ifstream in(g_list);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", g_list.c_str());
        return 1;
    }

    // A position in this vector is the index used for d_, named_, the hashes and the aliases, so
    // its order must not change once rows refer to it.
    std::vector<Primitive> prims;
    std::map<std::string, int> by_symbol;
    std::vector<Entry> entries;
    std::map<std::string, int> group_of;   // group key -> entry
    std::vector<Name> names;
    // Keyed by vocabulary and name: the same word may stand in both vocabularies, but only once in
    // each.
    std::map<std::pair<std::string, std::string>, int> name_seen;
    // Runs parallel to names: the primitive index of each word.
    std::vector<int> name_prim;

    std::string text;
    // Blank and comment lines are counted too, so reported numbers match the file.
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream fields(text);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // Only a # that begins the first field makes a comment; a word name further along the row
        // may start with one.
        if (f.empty() || f[0][0] == '#') continue;
        if (f.size() < 5) fail_(line, "a row needs: primitive variant descriptor vocabulary flags [names...]");

        const std::string& symbol = f[0];
        if (!symbol_ok_(symbol)) fail_(line, "bad assembler name '" + symbol + "'");
        int variant;
        if (f[1] == "-") variant = SINGLE;
        else if (f[1] == "plain") variant = PLAIN;
        else if (f[1] == "chk") variant = CHECKED;
        else if (f[1] == "deb") variant = DEBUG;
        else fail_(line, "variant must be -, plain, chk or deb");
        unsigned long descriptor;
        // Bit 0 must be clear in the list: 0x6 is accepted and 0x7 is refused.
        if (!number_(f[2], &descriptor) || (descriptor & 1)) fail_(line, "bad descriptor flags '" + f[2] + "'");
        const std::string& vocabulary = f[3];
        unsigned long flags = 0;
        // Such a primitive still gets its descriptor, alias and table entry, but no word; with
        // exactly five fields the name loop below does nothing.
        if (vocabulary == "-") {
            if (f[4] != "-" || f.size() > 5) fail_(line, "a row without vocabulary has flags - and no names");
        } else if (vocabulary != "SYSTEM" && vocabulary != "COMPILER") {
            fail_(line, "vocabulary must be SYSTEM, COMPILER or -");
        } else if (!number_(f[4], &flags) || (flags & ~kWordFlags)) {
            fail_(line, "word flags may hold only 0x200 and 0x400");
        } else if (f.size() == 5) {
            fail_(line, "a row with a vocabulary names at least one word");
        }

        int index;
        auto found = by_symbol.find(symbol);
        // A symbol may recur to give one primitive more words, perhaps in the other vocabulary or
        // with other flags. It keeps its first index and entry, so variant and descriptor have to
        // agree.
        if (found != by_symbol.end()) {
            index = found->second;
            if (prims[index].variant != variant || prims[index].descriptor != descriptor)
                fail_(line, symbol + ": variant and descriptor differ from line " + std::to_string(prims[index].line));
        } else {
            index = int(prims.size());
            by_symbol[symbol] = index;
            prims.push_back({symbol, variant, descriptor, line, -1});
            if (variant == SINGLE) {
                prims[index].entry = int(entries.size());
                entries.push_back(Entry{});
                entries.back().single = index;
            } else {
                std::string prefix = kPrefix[variant];
                if (symbol.compare(0, prefix.size(), prefix) != 0 || symbol.size() == prefix.size())
                    fail_(line, symbol + ": a " + f[1] + " variant is named " + prefix + "<name>");
                // What follows the prefix ties variants together: _vy_foo and _vyChk_foo both give
                // foo and share one entry. The entry's place is set by whichever variant comes
                // first.
                std::string key = symbol.substr(prefix.size());
                auto g = group_of.find(key);
                if (g == group_of.end()) {
                    g = group_of.emplace(key, int(entries.size())).first;
                    entries.push_back(Entry{});
                }
                // Taken only after the push_back above, which may move the vector's storage and
                // would leave an earlier reference dangling.
                Entry& e = entries[g->second];
                if (e.member[variant] >= 0) fail_(line, symbol + ": its group already has this variant");
                e.member[variant] = index;
                prims[index].entry = g->second;
            }
        }
        for (std::size_t i = 5; i < f.size(); ++i) {
            auto key = std::make_pair(vocabulary, f[i]);
            if (name_seen.count(key)) fail_(line, "'" + f[i] + "' is already a " + vocabulary + " word");
            if (f[i].find('\0') != std::string::npos) fail_(line, "bad name");
            name_seen[key] = line;
            names.push_back({f[i], vocabulary, flags});
            name_prim.push_back(index);
        }
    }

    std::ostringstream o;
    // With no slash in the path, npos + 1 wraps to 0 and the whole path is kept.
    o << "// Generated by word_list_gen from " << g_list.substr(g_list.find_last_of('/') + 1)
      << ": edit the list, not this file.\n"
         "#include <cstdint>\n\n"
         "#include \"vyn/runtime/machine/primitive_words.h\"\n\n"
         "extern \"C\" {\n";
    // Declared as arrays so that the bare name yields the symbol's address.
    for (const Primitive& p : prims) {
        o << "extern char " << p.symbol << "[];\n";
        if (p.descriptor & kInlineFlags) o << "extern char " << p.symbol << "_size[];   // INLINE_END\n";
    }
    o << "}\n\nnamespace vyn {\nnamespace {\n\n"
         "// A plain cast keeps the table constant-initialised: no start-up code fills it.\n"
         "#define A_(p) static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p))\n\n"
         "PrimitiveDescriptor d_[" << prims.size() << "] = {\n";
    for (const Primitive& p : prims) {
        o << "    {" << hex_(p.descriptor) << ", A_(" << p.symbol << "), ";
        if (p.descriptor & kInlineFlags) o << "A_(" << p.symbol << "_size)";
        else o << "0";
        o << ", 0, 0},\n";
    }
    o << "};\n\nconst NamedPrimitive named_[] = {\n";
    for (std::size_t i = 0; i < prims.size(); ++i) o << "    {" << quoted_(prims[i].symbol) << ", &d_[" << i << "]},\n";
    o << "};\n\nconst std::uint32_t named_hashes_[] = {\n";
    for (const Primitive& p : prims) o << "    " << hex_(vyn::primitive_name_hash(p.symbol.c_str())) << ",\n";
    // The name index as primitive_find makes it for this table alone: entries in order, each in
    // the first free slot of its probe (the names are distinct).
    std::size_t slots = 64;
    while (slots < 2 * prims.size()) slots *= 2;
    // The slot count is a power of two, so the mask replaces a modulo, and at least twice the
    // number of primitives, so every probe finds a free slot. For 100 primitives it goes 64, 128,
    // 256.
    std::vector<int> slot_of(slots, -1);
    for (std::size_t i = 0; i < prims.size(); ++i) {
        // A taken slot moves the probe on by one, wrapping at the end: with 64 slots, 63 is
        // followed by 0.
        std::size_t at = vyn::primitive_name_hash(prims[i].symbol.c_str()) & (slots - 1);
        while (slot_of[at] >= 0) at = (at + 1) & (slots - 1);
        slot_of[at] = int(i);
    }
    o << "};\n\nconst PrimitiveSlot name_slots_[" << slots << "] = {\n";
    for (int i : slot_of) {
        if (i < 0) o << "    {nullptr, 0},\n";
        else o << "    {&named_[" << i << "], " << hex_(vyn::primitive_name_hash(prims[std::size_t(i)].symbol.c_str())) << "},\n";
    }
    o << "};\n\nconst PrimitiveNameIndex name_index_ = {name_slots_, " << slots << "};\n\n"
         "const PrimitiveAliasName aliases_[] = {\n";
    for (const Primitive& p : prims) {
        // The emitted length counts the dollar sign, so _vy_x gives an alias of 6 characters.
        std::string alias = "$" + p.symbol;
        o << "    {" << quoted_(alias) << ", " << alias.size() << ", " << hash_(alias) << "},\n";
    }
    o << "};\n\n";
    int counts[2] = {0, 0};
    const char* vocabularies[2] = {"SYSTEM", "COMPILER"};
    for (int v = 0; v < 2; ++v) {
        o << "const StaticWord " << (v ? "compiler_" : "system_") << "[] = {\n";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].vocabulary != vocabularies[v]) continue;
            o << "    {" << quoted_(names[i].text) << ", KIND_PRIMITIVE | " << hex_(names[i].flags) << ", &d_["
              << name_prim[i] << "], " << hash_(names[i].text) << "},\n";
            ++counts[v];
        }
        // C++ has no empty arrays, so a vocabulary without words gets one placeholder row, while
        // its count stays 0.
        if (!counts[v]) o << "    {\"\", 0, nullptr, " << hash_("") << "},\n";
        o << "};\n\n";
        // The same words as the image lays them out: hash, length, the name NUL-padded to whole
        // cells, the pointer back to the length (set when copied), the word record.
        int cells = 0;
        o << "const std::uint32_t " << (v ? "compiler" : "system") << "_cells_[] = {\n";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].vocabulary != vocabularies[v]) continue;
            const std::string& text = names[i].text;
            o << "    " << hash_(text) << ", " << text.size() << ",";
            // The bound is inclusive so that at least one NUL follows the name: 3 characters fill
            // one cell, 4 take a second cell of zero.
            for (std::size_t c = 0; c <= text.size() / 4; ++c) {
                unsigned long cell = 0;
                // The first character goes into the lowest byte, so DUP becomes 0x505544. The cast
                // through unsigned char keeps bytes from 0x80 up from sign-extending over their
                // neighbours.
                for (std::size_t b = 0; b < 4 && 4 * c + b < text.size(); ++b)
                    cell |= static_cast<unsigned long>(static_cast<unsigned char>(text[4 * c + b])) << (8 * b);
                o << " " << hex_(cell) << ",";
            }
            o << " 0, 0, A_(&d_[" << name_prim[i] << "]), A_(" << prims[std::size_t(name_prim[i])].symbol
              << "), KIND_PRIMITIVE | " << hex_(names[i].flags) << ", 0, 0, 0,\n";
            // Must match what was just written: hash and length, the name cells, the pointer back,
            // and seven cells of word record. A 3-character name takes 2 + 1 + 1 + 7 = 11.
            cells += 2 + int(text.size() / 4 + 1) + 1 + 7;
        }
        if (!counts[v]) o << "    0,\n";
        o << "};\n\nconst StaticImage " << (v ? "compiler" : "system") << "_image_ = {" << (v ? "compiler" : "system")
          << "_cells_, " << cells << "};\n\n";
    }
    o << "#undef A_\n\n";
    int groups = 0;
    for (const Entry& e : entries)
        if (e.single < 0) ++groups;
    // Without groups the array is left out altogether, and no entry below refers to it.
    if (groups) {
        o << "PrimitiveGroup groups_[] = {\n";
        for (const Entry& e : entries) {
            if (e.single >= 0) continue;
            o << "    {{";
            for (int m = 0; m < 3; ++m) {
                if (m) o << ", ";
                if (e.member[m] >= 0) o << "&d_[" << e.member[m] << "]";
                else o << "nullptr";
            }
            o << "}},\n";
        }
        o << "};\n\n";
    }
    o << "const PrimitiveEntry entries_[] = {\n";
    int group = 0;
    // The group number advances in the same order in which groups_ was written, so both loops must
    // walk entries alike. For single, group, single, group the groups get 0 and 1.
    for (const Entry& e : entries) {
        if (e.single >= 0) o << "    {&d_[" << e.single << "], nullptr},\n";
        else o << "    {nullptr, &groups_[" << group++ << "]},\n";
    }
    // The list is initialised by position, so these values must keep the field order of
    // PrimitiveWordList.
    o << "};\n\n}  // namespace\n\n"
         "const PrimitiveWordList& primitive_word_list()\n{\n"
         "    static const PrimitiveWordList list = {named_, named_hashes_, &name_index_, aliases_, " << prims.size() << ", system_, " << counts[0]
      << ", &system_image_, compiler_, " << counts[1] << ", &compiler_image_, entries_, " << entries.size() << "};\n"
         "    return list;\n}\n\n}  // namespace vyn\n";

    std::string output = o.str();
    std::ifstream old(argv[2]);
    std::stringstream existing;
    existing << old.rdbuf();
    if (old && existing.str() == output) return 0;   // unchanged: nothing rebuilds
    // Opening truncates the file, so this has to follow the comparison with its old content.
    std::ofstream out(argv[2]);
    out << output;
    return out ? 0 : 1;
}
