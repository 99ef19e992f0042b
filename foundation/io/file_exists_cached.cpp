/*
 * Answers from a function-local map filled on the first question, so a "no" is remembered just
 * like a "yes".
 */
#include "foundation/io/file_exists_cached.h"

#include <unordered_map>

#include "foundation/io/exists.h"

namespace orvel::io {

bool file_exists_cached(const std::string& path)
{
    static std::unordered_map<std::string, bool> answers;
    auto found = answers.find(path);
    if (found != answers.end()) return found->second;
    bool answer = exists(path);
    answers.emplace(path, answer);
    return answer;
}

}  // namespace orvel::io
