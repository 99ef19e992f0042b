/*
 * Makes new script texts by damaging seed texts at random. Each call of next() picks a seed and
 * applies a few edits in a row, some to single bytes and some to tokens, the latter drawing on a
 * word list built once from the seeds and the fixed syntax table. All choices come from one
 * generator, so a text depends on the seeds, the starting number and the calls made before it.
 */
#include "tests/vyn/fuzz/text_mutations.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace orvel::fuzz {

namespace {

bool word_char_(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$'; }

// The first character speaks for the whole token, because text_tokens never puts leading blanks in
// one token with other characters.
bool blank_(const std::string& token) { return !token.empty() && std::isspace(static_cast<unsigned char>(token[0])); }

// Tokens that reach the compiler's rarer paths: brackets left open, directives, templates, tasks,
// wide literals, reflection words.
const char* const kSyntax[] = {
    "(", ")", "{", "}", "[", "]", ";", ",", "<", ">", "::", ".", "->", "=", "==", "/", "*", "...", "\"", "'",
    "\n", "#if", "#elif", "#else", "#endif", "#ifdef", "#define", "#undef", "#pragma", "#include", "template",
    "class", "struct", "new", "delete", "Task", "exec", "try", "catch", "throw", "typeof", "Univ", "Int64", "Double",
    "String", "Table", "fnc", "op", "ctor", "dtor", "typedef", "return", "0", "1", "-1", "1.5", "0x7FFFFFFF",
    "8446744073709552", "NULL", "this", "strong", "static", "extern", "namespace", "using", "switch", "goto",
};

// Bytes that change a text's structure more often than random ones.
const char kBytes[] = "(){}[];,<>=#\"'\\\n0123456789.:*/+-&|!?~%^ aAzZ_$\t";

}  // namespace

// The tokens cover the text without gaps, blanks included, so joining them gives it back
// unchanged; token_edit_ relies on this. "a = 12;" gives a, blank, =, blank, 12 and ;.
std::vector<std::string> text_tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = at;
        char ch = text[at];
        if (std::isspace(static_cast<unsigned char>(ch))) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        } else if (word_char_(ch)) {
            while (at < text.size() && word_char_(text[at])) ++at;
        } else if (ch == '"' || ch == '\'') {
            ++at;
            while (at < text.size() && text[at] != ch && text[at] != '\n') at += text[at] == '\\' ? 2 : 1;
            // Takes in the closing quote, or the newline that ended an unclosed one. The limit is
            // needed because a backslash at the very end moves the index past the text.
            at = std::min(at + 1, text.size());
        } else {
            ++at;
        }
        tokens.push_back(text.substr(start, at - start));
    }
    return tokens;
}

TextMutator::TextMutator(std::vector<std::string> seeds, std::uint32_t seed) : seeds_(std::move(seeds)), rng_(seed)
{
    // Guarantees one seed, as the picks below take a remainder by the seed count.
    if (seeds_.empty()) seeds_.push_back("printf(\"%d\\n\", 1);");
    // A set makes a frequent word no likelier than a rare one, and its sorted order keeps the
    // indexes in words_ repeatable. Long tokens, such as big string literals, stay out.
    std::set<std::string> words(std::begin(kSyntax), std::end(kSyntax));
    for (const std::string& s : seeds_)
        for (std::string& t : text_tokens(s))
            if (!blank_(t) && t.size() < 64) words.insert(std::move(t));
    words_.assign(words.begin(), words.end());
}

const std::string& TextMutator::word_() { return words_[rng_() % words_.size()]; }

std::string TextMutator::byte_edit_(std::string text)
{
    auto pick = [&](std::size_t n) { return n ? rng_() % n : 0; };
    // The position may equal the length: three bytes give 0 to 3. Inserting there appends, while
    // edits that need an existing byte test for it first. An empty text can therefore only change
    // by the insertion of a byte.
    std::size_t at = pick(text.size() + 1);
    switch (rng_() % 7) {
    case 0:   // a bit flipped
        if (at < text.size()) text[at] = static_cast<char>(text[at] ^ (1 << (rng_() % 8)));
        break;
    case 1:   // a byte replaced
        // The subtraction leaves out the terminating zero of kBytes.
        if (at < text.size()) text[at] = kBytes[pick(sizeof kBytes - 1)];
        break;
    case 2:   // a byte inserted
        text.insert(at, 1, rng_() % 4 ? kBytes[pick(sizeof kBytes - 1)] : static_cast<char>(rng_() % 256));
        break;
    case 3:   // a run deleted
        // Removes 1 to 16 bytes, fewer when the text ends sooner.
        text.erase(at, 1 + pick(16));
        break;
    case 4: {   // a run copied elsewhere
        std::size_t from = pick(text.size() + 1);
        std::string run = text.substr(from, 1 + pick(32));
        text.insert(pick(text.size() + 1), run);
        break;
    }
    case 5:   // the end cut off
        text.resize(at);
        break;
    default:   // a byte repeated
        if (at < text.size()) text.insert(at, 1 + pick(8), text[at]);
        break;
    }
    return text;
}

std::string TextMutator::token_edit_(const std::string& text)
{
    std::vector<std::string> t = text_tokens(text);
    std::vector<std::size_t> solid;   // the tokens that are no blanks
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!blank_(t[i])) solid.push_back(i);
    auto any = [&]() -> std::size_t { return solid.empty() ? 0 : solid[rng_() % solid.size()]; };
    // An empty or all-blank text has no token to pick, so it always gets the insertion. This also
    // keeps any() from yielding index 0 for an empty list.
    switch (solid.empty() ? 3 : rng_() % 6) {
    case 0: t[any()].clear(); break;                                    // deleted
    case 1: { std::size_t i = any(); t[i] += " " + t[i]; break; }      // doubled
    case 2: std::swap(t[any()], t[any()]); break;                       // two swapped
    case 3: {                                                           // a word inserted
        std::size_t at = t.empty() ? 0 : rng_() % (t.size() + 1);
        // The blanks keep the word from fusing with its neighbours.
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), " " + word_() + " ");
        break;
    }
    case 4: t[any()] = word_(); break;                                  // a word replaced
    default: {                                                          // spliced with another seed
        std::vector<std::string> other = text_tokens(seeds_[rng_() % seeds_.size()]);
        // Both cuts fall between tokens and may lie at either end. Keeping 2 tokens and starting
        // at 3 in a seed of 5 gives 2 + 2 tokens; keeping 0 and starting at the end gives an empty
        // text.
        std::size_t keep = rng_() % (t.size() + 1), from = rng_() % (other.size() + 1);
        t.resize(keep);
        t.insert(t.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
    }
    }
    std::string out;
    for (const std::string& s : t) out += s;
    return out;
}

std::string TextMutator::next()
{
    std::string text = seeds_[rng_() % seeds_.size()];
    int edits = 1 + static_cast<int>(rng_() % 4);
    // Each edit works on the result of the one before, so tokens are split afresh every time: a
    // byte edit may have opened a quote or joined two words. Some edits change nothing, so a seed
    // can come back as it was.
    for (int i = 0; i < edits; ++i) text = rng_() % 2 ? byte_edit_(std::move(text)) : token_edit_(text);
    return text;
}

}  // namespace orvel::fuzz
