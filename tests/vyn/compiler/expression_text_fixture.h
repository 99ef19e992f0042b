// Test fixture: declarations compiled with the word text of every expression recorded.
#pragma once

#include <string>
#include <vector>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/expressions/expression_entries.h"

namespace vyn::test {

class ExpressionTextTest : public DeclTest {
protected:
    void SetUp() override
    {
        DeclTest::SetUp();
        texts_().clear();
        inner_() = set_expression_parser(record_);
    }
    void TearDown() override
    {
        set_expression_parser(inner_());
        DeclTest::TearDown();
    }
    // The word text of the last expression compiled.
    static std::string last_text() { return texts_().empty() ? std::string() : texts_().back(); }

private:
    static std::vector<std::string>& texts_()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static ExpressionParser& inner_()
    {
        static ExpressionParser parser = nullptr;
        return parser;
    }
    static void record_(ExpressionOperand* operand, std::uint32_t flags)
    {
        inner_()(operand, flags);
        texts_().push_back(operand->text ? operand->text : "");
    }
};

}  // namespace vyn::test
