// Mutations of script texts: byte edits (flips, replacements, insertions, deletions, copies,
// truncation) and token edits (deletion, duplication, swaps, words from other seeds, splices of
// two seeds). A generator with the same seed and seeds gives the same texts.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orvel::fuzz {

// A text cut into tokens: names and numbers, quoted texts, blanks and single punctuation.
std::vector<std::string> text_tokens(const std::string& text);

class TextMutator {
public:
    TextMutator(std::vector<std::string> seeds, std::uint32_t seed);
    std::string next();   // a seed with one to four mutations

private:
    std::string byte_edit_(std::string text);
    std::string token_edit_(const std::string& text);
    const std::string& word_();

    std::vector<std::string> seeds_;
    std::vector<std::string> words_;   // every token of the seeds once, and the syntax the compiler dislikes
    std::mt19937             rng_;
};

}  // namespace orvel::fuzz
