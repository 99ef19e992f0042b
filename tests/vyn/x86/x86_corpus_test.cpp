// The decoder against objdump's listings of assembled and compiled IA-32 code (tests/data/x86).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "vyn/x86/x86_decoder.h"

using vyn::X86Decoder;

namespace {

// One instruction of a listing: its offset in the section, its bytes and objdump's text.
struct Listed {
    std::uint32_t              offset;
    std::vector<std::uint8_t>  bytes;
    std::string                text;
};

struct Section {
    std::string         name;
    std::vector<Listed> code;
};

// Listing lines are "offset<TAB>hex bytes<TAB>text"; "section NAME" starts a section. Bytes
// between listed instructions are 0x90 (the listings leave out the filler nops).
std::vector<Section> read_listing_(const std::string& path)
{
    std::vector<Section> sections;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("section ", 0) == 0) {
            sections.push_back({line.substr(8), {}});
            continue;
        }
        // Lines before the first "section" line are dropped too, since sections.back() below needs
        // an element to exist.
        if (line.empty() || line[0] == '#' || sections.empty()) continue;
        // Without any tab, t1 is npos and t1 + 1 wraps to 0, so the second search also finds
        // nothing and the line is skipped.
        std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        Listed l;
        l.offset = static_cast<std::uint32_t>(std::strtoul(line.substr(0, t1).c_str(), nullptr, 16));
        std::istringstream hex(line.substr(t1 + 1, t2 - t1 - 1));
        std::string byte;
        while (hex >> byte) l.bytes.push_back(static_cast<std::uint8_t>(std::strtoul(byte.c_str(), nullptr, 16)));
        l.text = line.substr(t2 + 1);
        sections.back().code.push_back(std::move(l));
    }
    return sections;
}

bool starts_with_word_(const std::string& text, const std::string& word)
{
    // The word must end at a blank or at the end of the text, so "rep" matches "rep ret" but not
    // "repz ret".
    return text.rfind(word, 0) == 0 && (text.size() == word.size() || text[word.size()] == ' ');
}

// objdump joins a prefix that the instruction does not use to it ("repz ret", "cs nop"); the
// decoder reports such a prefix as an instruction of its own.
bool objdump_joins_prefix_(const std::string& objdump, const char* lone)
{
    // Each row holds the decoder's name for the prefix, then two spellings objdump may use for the
    // same byte.
    static const char* const words[][3] = {
        {"repz", "repz", "rep"}, {"repnz", "repnz", "bnd"}, {"data16", "data16", "data16"},
        {"addr16", "addr16", "addr16"}, {"cs", "cs", "cs"}, {"ds", "ds", "notrack"}, {"es", "es", "es"},
        {"ss", "ss", "ss"}, {"fs", "fs", "fs"}, {"gs", "gs", "gs"}, {"lock", "lock", "lock"},
        {"fwait", "fwait", "fwait"},
    };
    for (const auto& w : words)
        if (std::strcmp(lone, w[0]) == 0) return starts_with_word_(objdump, w[1]) || starts_with_word_(objdump, w[2]);
    return false;
}

bool is_prefix_name_(const char* text)
{
    for (const char* p : {"es", "cs", "ss", "ds", "fs", "gs", "data16", "addr16", "fwait", "lock", "repnz", "repz"})
        if (std::strcmp(text, p) == 0) return true;
    return false;
}

struct Tally {
    // Each listed instruction counts in exactly one of compared, skipped_bad and joined_prefix;
    // targets is a subset of compared.
    int compared = 0, skipped_bad = 0, joined_prefix = 0, targets = 0;
    std::vector<std::string> faults;
};

// Lays the section out in memory at its listed offsets, then decodes at each listed offset rather
// than at the end of the previous instruction, so one wrong length does not spoil those after it.
void check_section_(const Section& s, Tally& tally)
{
    if (s.code.empty()) return;
    // The last entry sets the size, so no earlier one may reach past it. The 32 extra bytes give
    // the decoder filler to read beyond the end: a last offset of 10h with 3 bytes makes 51.
    std::uint32_t size = s.code.back().offset + static_cast<std::uint32_t>(s.code.back().bytes.size()) + 32;
    std::vector<std::uint8_t> image(size, 0x90);
    for (const Listed& l : s.code) std::memcpy(&image[l.offset], l.bytes.data(), l.bytes.size());
    const std::uint32_t base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(image.data()));

    X86Decoder d;
    d.mode = 0;
    for (const Listed& l : s.code) {
        // Only the low byte of the result is taken as the length.
        std::uint32_t length = d.decode(base + l.offset) & 0xFF;
        auto fault = [&](const std::string& what) {
            std::string bytes;
            // Room for two hex digits, a blank and the terminator.
            char b[4];
            for (std::uint8_t x : l.bytes) std::snprintf(b, sizeof b, "%02x ", x), bytes += b;
            std::ostringstream m;
            m << s.name << "+" << std::hex << l.offset << ": " << bytes << "| objdump \"" << l.text << "\" | decoder \""
              << d.text << "\" length " << std::dec << length << ": " << what;
            tally.faults.push_back(m.str());
        };
        if (l.text.find("(bad)") != std::string::npos) {
            ++tally.skipped_bad;
            continue;
        }
        // For "repz ret" (F3 C3) the decoder stops after one byte while the listing has two. The
        // entry is counted apart, and the rest of it is not decoded.
        if (length == 1 && l.bytes.size() > 1 && is_prefix_name_(d.text) && objdump_joins_prefix_(l.text, d.text)) {
            ++tally.joined_prefix;
            continue;
        }
        ++tally.compared;
        // After a wrong length the remaining checks would say nothing useful, so one fault is
        // enough.
        if (length != l.bytes.size()) {
            fault("length differs");
            continue;
        }
        if (std::strstr(d.text, "(bad)")) fault("decoder says invalid");
        // Relative jumps and calls: objdump writes the target as a hex section offset.
        if (d.flags & vyn::x86_relative) {
            // The operand starts after the blanks behind the mnemonic, and strtoul stops at the
            // first character that is not hex: "call   105 <f>" yields 105h.
            std::size_t blank = l.text.find_first_of(" ");
            std::size_t at = l.text.find_first_not_of(" ", blank);
            std::uint32_t want = static_cast<std::uint32_t>(std::strtoul(l.text.c_str() + at, nullptr, 16));
            // Under the operand-size prefix ("callw") the target wraps at 64 KB.
            std::uint32_t mask = l.text[blank - 1] == 'w' ? 0xFFFF : 0xFFFFFFFF;
            ++tally.targets;
            // Subtracting base turns the decoder's address into a section offset. With base
            // 125000h and offset 20h, a wrapped target is 5020h; the difference masked to 16 bits
            // is 20h again.
            if (((d.target - base) & mask) != (want & mask)) fault("target differs");
        }
    }
}

// The minimum keeps a listing that parses to few usable lines from passing with nothing compared.
void check_listing_(const char* file, int minimum)
{
    std::string path = std::string(ORVEL_TEST_DATA) + "/x86/" + file;
    std::vector<Section> sections = read_listing_(path);
    ASSERT_FALSE(sections.empty()) << path;
    Tally tally;
    for (const Section& s : sections) check_section_(s, tally);
    EXPECT_GE(tally.compared, minimum) << path;
    std::ostringstream report;
    // At most 400 faults are printed, but the message still gives their full number.
    for (std::size_t i = 0; i < tally.faults.size() && i < 400; ++i) report << tally.faults[i] << "\n";
    EXPECT_TRUE(tally.faults.empty()) << tally.faults.size() << " disagreements in " << file << ":\n" << report.str();
    std::printf("%s: %d compared, %d targets, %d invalid skipped, %d joined prefixes\n", file, tally.compared,
                tally.targets, tally.skipped_bad, tally.joined_prefix);
}

}  // namespace

TEST(X86Corpus, OpcodeMapSweep)        { check_listing_("sweep.lst", 8000); }
TEST(X86Corpus, RepresentativeCode)    { check_listing_("representative.lst", 100); }
TEST(X86Corpus, CompiledX87Code)       { check_listing_("compiled_x87.lst", 300); }
TEST(X86Corpus, CompiledSseCode)       { check_listing_("compiled_sse.lst", 500); }
