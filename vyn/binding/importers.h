// Importers: one registration record per script routine the game calls, made at static
// initialisation and bound once the scripts are compiled (again after every restart).
#pragma once

#include <cstdint>
#include <vector>

#include "vyn/binding/program.h"

namespace vyn {

// The script type name of a native argument or result type. Class pointers name their native
// class as text ("class orvel::X"): the game specialises ScriptTypeName for them.
template <class T>
struct ScriptTypeName;
template <> struct ScriptTypeName<int> { static constexpr const char* name = "Int"; };
template <> struct ScriptTypeName<unsigned> { static constexpr const char* name = "UInt"; };
template <> struct ScriptTypeName<float> { static constexpr const char* name = "Float"; };
template <> struct ScriptTypeName<bool> { static constexpr const char* name = "Bool"; };
template <> struct ScriptTypeName<void*> { static constexpr const char* name = "Ptr"; };
template <> struct ScriptTypeName<const char*> { static constexpr const char* name = "const CString"; };
template <> struct ScriptTypeName<void> { static constexpr const char* name = "void"; };

class VynImporter {
public:
    VynImporter();   // joins the program-wide list
    virtual ~VynImporter();   // leaves it
    virtual void bind() = 0;
};

}  // namespace vyn

// The program-wide importer list, in registration order (it does not own them); created empty on
// first use, so that static initialisers of any module may register.
std::vector<vyn::VynImporter*>& vyn_importer_list();
void vyn_register_importer(vyn::VynImporter* importer);
// Binds every importer of the list in order; the first routine missing throws, the importers
// after it stay unbound.
void vyn_bind_importers(const std::vector<vyn::VynImporter*>& list);

namespace vyn {

template <class R, class... A>
class VynProgramImporter : public VynImporter {
public:
    VynProgramImporter(TypedProgram<R, A...>& program, const char* name) : program_(program), name_(name) {}
    void bind() override
    {
        const char* types[sizeof...(A) + 1] = {ScriptTypeName<A>::name..., ScriptTypeName<R>::name};
        program_.init(name_, nullptr, types, static_cast<int>(sizeof...(A)), 1);
    }

private:
    TypedProgram<R, A...>& program_;
    const char*            name_;
};

}  // namespace vyn
