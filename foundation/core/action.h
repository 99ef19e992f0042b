// Callbacks with zero to two arguments, and their implementations over boost::function.
#pragma once

#include <utility>

#include <boost/function.hpp>

namespace orvel {

// Callback interfaces; virtual operations in slot order: invoke, destructor. Holders keep them
// through shared handles, an empty handle meaning "no callback".
template <typename R = void>
class AbstractAction0 {
public:
    virtual R invoke() = 0;
    virtual ~AbstractAction0() = default;
};

template <typename R, typename A1>
class AbstractAction1 {
public:
    virtual R invoke(A1 a1) = 0;
    virtual ~AbstractAction1() = default;
};

template <typename R, typename A1, typename A2>
class AbstractAction2 {
public:
    virtual R invoke(A1 a1, A2 a2) = 0;
    virtual ~AbstractAction2() = default;
};

// The callbacks over a bound function: a free function with bound arguments, or a member
// function with its object. Invoking an empty one throws boost::bad_function_call
// ("call to empty boost::function").
template <typename R = void>
class LambdaAction0 : public AbstractAction0<R> {
public:
    explicit LambdaAction0(boost::function<R()> f) : f_(std::move(f)) {}
    R invoke() override { return f_(); }

private:
    boost::function<R()> f_;
};

template <typename R, typename A1>
class LambdaAction1 : public AbstractAction1<R, A1> {
public:
    explicit LambdaAction1(boost::function<R(A1)> f) : f_(std::move(f)) {}
    R invoke(A1 a1) override { return f_(std::forward<A1>(a1)); }

private:
    boost::function<R(A1)> f_;
};

template <typename R, typename A1, typename A2>
class LambdaAction2 : public AbstractAction2<R, A1, A2> {
public:
    explicit LambdaAction2(boost::function<R(A1, A2)> f) : f_(std::move(f)) {}
    R invoke(A1 a1, A2 a2) override { return f_(std::forward<A1>(a1), std::forward<A2>(a2)); }

private:
    boost::function<R(A1, A2)> f_;
};

}  // namespace orvel
