// Conformance of scripts run through the vyn host: enumerations declared in classes and namespaces
// belong to them, and a function of a namespace leaves the global name free.
#include <gtest/gtest.h>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynConformanceDeclarations3 = orvel::test::VynTextRun;

// The members of an enumeration declared in a class are the class's: C::m outside it, unqualified
// in its methods; a global of the same name stays what it was.
TEST_F(VynConformanceDeclarations3, ClassEnumerationMembersBelongToTheClass)
{
    expect_output({
        {"Int32 A = 7; class C { enum F { A, D }; }; printf(\"%d\\n\", A);", "7\n"},
        {"class C { enum F { A, D }; }; printf(\"%d %d\\n\", C::A, C::D);", "0 1\n"},
        {"class C { enum { P = 3, Q }; }; printf(\"%d\\n\", C::Q);", "4\n"},
        {"Int32 A = 7; class C { enum F { A, D = 5 }; Int32 f() { return A + D; } }; C c = new C(); "
         "printf(\"%d %d %d\\n\", c.f(), C::D, A);",
         "5 5 7\n"},
        {"class C { enum F { A, D }; }; class B : C { Int32 g() { return D * 10; } }; B b = new B(); printf(\"%d %d\\n\", b.g(), B::D);",
         "10 1\n"},
        {"enum E { A, B }; class C { enum F { A = 4 }; }; printf(\"%d %d %d\\n\", A, B, C::A);", "0 1 4\n"},
    });
    expect_report({
        {"class C { enum F { A, D }; }; printf(\"%d\\n\", D);", "undefined word \"D\""},
        {"class C { enum F { A, D }; }; C::D = 4;", "assignment to constant \"D\""},
        {"class C { enum F { A, A }; };", "redefinition of identifier \"C::A\""},
    });
}

// N::m is the namespace's member even when a global of the name exists; inside the namespace the
// member is reached unqualified.
TEST_F(VynConformanceDeclarations3, NamespaceEnumerationMembersShadowNoGlobal)
{
    expect_output({
        {"Int32 A = 7; namespace N { enum E { A, B }; } printf(\"%d %d %d\\n\", N::A, N::B, A);", "0 1 7\n"},
        {"Int32 B = 7; namespace N { enum E { A, B }; Int32 f() { return B; } } printf(\"%d %d\\n\", N::f(), B);", "1 7\n"},
    });
    expect_report({
        {"namespace N { enum E { A }; enum G { A }; }", "redefinition of identifier \"N::A\""},
        {"enum E { A, B }; enum G { A };", "redefinition of identifier \"A\""},
    });
}

// A global variable or constant may take the name of a function whose definitions all lie in a
// namespace; N::f still calls it and inside N the function keeps the name.
TEST_F(VynConformanceDeclarations3, NamespaceFunctionLeavesTheGlobalNameFree)
{
    const char* n = "namespace N { Int32 h(Int32 a) { return a * 2; } } ";
    expect_output({
        {"namespace N { void h(Int32 a) {} } Int32 h = 1; printf(\"%d\\n\", h);", "1\n"},
        {std::string(n) + "Int32 h = 1; printf(\"%d %d\\n\", h, N::h(5));", "1 10\n"},
        {std::string(n) + "const Int32 h = 3; printf(\"%d %d\\n\", h, N::h(5));", "3 10\n"},
        {std::string(n) + "Int32 h = 1; namespace N { Int32 g() { return h(4); } } printf(\"%d %d\\n\", N::g(), h);", "8 1\n"},
        {"Int32 h = 1; " + std::string(n) + "printf(\"%d %d\\n\", h, N::h(5));", "1 10\n"},
    });
    expect_report({
        {"Int32 h(Int32 a) { return a; } Int32 h = 1;", "redefinition of function identifier 'h' as global variable"},
        {"Int32 h(Int32 a) { return a; } const Int32 h = 1;", "redefinition of function identifier 'h' as constant"},
    });
}

}  // namespace
