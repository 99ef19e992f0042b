/*
 * Checks that callables wrapped in LambdaAction objects can be called through the abstract action
 * interfaces, with arguments and results passed on unchanged. Bound member functions, lambdas and
 * free functions are wrapped, and an empty callback must throw when invoked.
 */
#include "foundation/core/action.h"

#include <memory>
#include <string>

#include <boost/bind/bind.hpp>
#include <gtest/gtest.h>

namespace orvel {
namespace {

struct Widget {
    int         selected = -1;
    std::string edited;
    void        on_select(int i) { selected = i; }
    void        on_edit(int i, const std::string& text) { selected = i; edited = text; }
};

int add(int a, int b) { return a + b; }

TEST(Action, MemberAndFreeFunctionsThroughTheInterfaces) {
    Widget w;
    using boost::placeholders::_1;
    // The binding holds a plain pointer to w, so w must outlive the action; _1 stands for the
    // argument given to invoke.
    std::shared_ptr<AbstractAction1<void, int>> select =
        std::make_shared<LambdaAction1<void, int>>(boost::bind(&Widget::on_select, &w, _1));
    select->invoke(4);
    EXPECT_EQ(w.selected, 4);

    std::shared_ptr<AbstractAction2<void, int, const std::string&>> edit =
        std::make_shared<LambdaAction2<void, int, const std::string&>>(
            [&w](int i, const std::string& t) { w.on_edit(i, t); });
    edit->invoke(2, "name");
    EXPECT_EQ(w.selected, 2);
    EXPECT_EQ(w.edited, "name");

    // A free function with a bound leading argument.
    LambdaAction0<int> seven(boost::bind(&add, 3, 4));
    AbstractAction0<int>& any = seven;
    EXPECT_EQ(any.invoke(), 7);
    // The bound 10 becomes a and the invoke argument becomes b, so 5 gives 15.
    LambdaAction1<int, int> plus_ten(boost::bind(&add, 10, _1));
    EXPECT_EQ(plus_ten.invoke(5), 15);
}

TEST(Action, InvokingAnEmptyCallbackThrows) {
    // Wrapping an empty function succeeds; boost throws only at the call.
    LambdaAction0<> empty{boost::function<void()>()};
    try {
        empty.invoke();
        FAIL() << "no exception";
    } catch (const boost::bad_function_call& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
}

}  // namespace
}  // namespace orvel
