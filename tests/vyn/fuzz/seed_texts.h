// Seed texts of the script fuzzer: the project's own scripts, taken whole from script files and
// from the string literals of the test sources (adjacent literals joined, as the compiler joins
// them).
#pragma once

#include <string>
#include <vector>

namespace orvel::fuzz {

// The string literals of a C++ source that look like script text: at least `least` characters
// and a ';', '{' or '#' among them.
std::vector<std::string> source_literals(const std::string& source, std::size_t least = 12);

// Every seed under the paths (files or folders, searched recursively): "*.vyn" files whole, the
// literals of "*.cpp" and "*.h" files. Texts that run shell commands (`system`) are left out.
std::vector<std::string> seed_texts(const std::vector<std::string>& paths);

}  // namespace orvel::fuzz
