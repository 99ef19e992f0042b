/*
 * Tests the entry points that evaluate or compile an expression, with the real parser replaced so
 * that only their handling of its result counts. A test sets g_text and g_kind, calls an entry,
 * and parser_ hands those back through the operand while noting the flags it was given. The parser
 * must be installed before an entry is called, which SetUp does.
 */
#include "tests/vyn/compiler/back_end_fixture.h"

#include <string>

#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"

namespace vyn::test {
namespace {

// A stand-in parser: the expression's text and class come from the test.
const char* g_text = "";
std::uint32_t g_kind = EXPR_CLASS_32;
std::uint32_t g_flags_seen = 0;
void parser_(ExpressionOperand* operand, std::uint32_t flags)
{
    operand->text = word_text_append("%s", g_text);
    operand->kind = g_kind;
    g_flags_seen = flags;
}

class ExpressionEntries : public BackEndTest {
protected:
    void SetUp() override
    {
        BackEndTest::SetUp();
        ASSERT_EQ(primitive_words_start(), 0);
        set_expression_parser(&parser_);
        word_text().write = word_text().start;
        vyn_compile_state = 0;
    }
    void TearDown() override
    {
        set_expression_parser(nullptr);
        BackEndTest::TearDown();
        dict_forget_table();
        names_free();
    }
};

TEST_F(ExpressionEntries, ConstantExpressionsRunAtOnce)
{
    g_text = "3 2 +I_";
    g_kind = EXPR_CLASS_32;
    ExpressionOperand operand;
    std::uint32_t value[2] = {};
    EXPECT_EQ(expression_evaluate(&operand, value), EXPR_CLASS_32);
    EXPECT_EQ(value[0], 5u);
    EXPECT_EQ(g_flags_seen, 3u);
    // The result has been taken off the data stack, so evaluating leaves nothing behind for the
    // caller to drop.
    EXPECT_TRUE(stack().empty());

    g_text = "7 9";   // high 7, low 9 on top
    g_kind = EXPR_CLASS_64;
    EXPECT_EQ(expression_evaluate(&operand, value), EXPR_CLASS_64);
    EXPECT_EQ(value[0], 9u);
    EXPECT_EQ(value[1], 7u);

    g_text = "";
    g_kind = EXPR_CLASS_UNDEFINED;
    EXPECT_EQ(expression_evaluate(&operand, value), EXPR_CLASS_UNDEFINED);
}

TEST_F(ExpressionEntries, UnusedResultsAreDroppedUnderDropRes)
{
    g_text = "1";
    ExpressionOperand operand;
    // With drop_res on, the pending drop adds a word after the expression's text, and the queued
    // "x" comes last.
    expression_drop_pending();
    expression_text_follows("x");
    expression_compile(&operand);
    EXPECT_EQ(std::string(operand.text), "1 \x01\xD1  x");

    back_end_pragmas().drop_res = 0;
    expression_drop_pending();
    expression_compile(&operand);
    EXPECT_EQ(std::string(operand.text), "1");   // and the count is gone
    // Turning drop_res back on shows that the compile above used up the pending drop even though
    // it added no word for it.
    back_end_pragmas().drop_res = 1;
    expression_compile(&operand);
    EXPECT_EQ(std::string(operand.text), "1");
}

}  // namespace
}  // namespace vyn::test
