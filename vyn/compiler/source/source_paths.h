// Source names: normalising, joining with search folders, and the identity of a file.
#pragma once

#include <string>

namespace vyn {

// Enclosing quotes or angle brackets removed (when the name ends with the matching one).
std::string source_name_unquote(const char* name);
// "\" becomes "/", a doubled leading "//" stays, "." components go, ".." removes the previous one.
std::string source_name_normalise(const std::string& name);
// A relative name resolved against the current folder, normalised; case kept as written.
std::string source_name_full(const std::string& name);
// The folder part with its "/", "" for a bare name.
std::string source_name_folder(const std::string& name);
bool        source_name_has_extension(const std::string& name);
// The file a name resolves to (any letter case, links followed), "" when it does not exist.
std::string source_name_identity(const std::string& name);

}  // namespace vyn
