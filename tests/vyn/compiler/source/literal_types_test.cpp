// Literal tokens carry the basic type of their kind once the basic types exist.
#include "tests/vyn/compiler/decl_fixture.h"

#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_makers.h"

namespace vyn::test {
namespace {

using LiteralTypes = DeclTest;

// Pushes one literal at a time as a text source, reads its first token and checks both its kind
// and its type, which must be nonzero and the address of the matching builtin type, while an
// undefined name must carry type 0.
TEST_F(LiteralTypes, EachLiteralKindHasItsBasicType)
{
    struct { const char* text; std::uint32_t kind; int basic; } rows[] = {
        {"5", TK_LIT_INT32, KIND_INT32},           {"0x1F", TK_LIT_UINT32, KIND_UINT32},
        {"2147483648", TK_LIT_UINT32, KIND_UINT32}, {"3000000000", TK_LIT_INT64, KIND_INT64},
        {"7UL", TK_LIT_UINT64, KIND_UINT64},      {"5F", TK_LIT_FLOAT, KIND_FLOAT},
        {"1.5", TK_LIT_DOUBLE, KIND_DOUBLE},      {"'c'", TK_LIT_CHAR, KIND_CHAR},
        {"\"s\"", TK_LIT_STRING, KIND_CSTRING},   {"NULL", TK_NULL, KIND_UNIV},
    };
    for (const auto& r : rows) {
        source_push_text(r.text, nullptr, 0, nullptr);
        next_token();
        const Token& t = cctx().token;
        EXPECT_EQ(t.kind, r.kind) << r.text;
        EXPECT_NE(t.type, 0u) << r.text;
        EXPECT_EQ(t.type, builtin_type_address(r.basic)) << r.text;
        // Reading on to the end leaves nothing of this row's text pending, so the next pushed text
        // alone supplies the next token.
        while (next_token() != TK_END_OF_FILE) {
        }
    }
    source_push_text("name", nullptr, 0, nullptr);
    next_token();
    EXPECT_EQ(cctx().token.type, 0u);
}

}  // namespace
}  // namespace vyn::test
