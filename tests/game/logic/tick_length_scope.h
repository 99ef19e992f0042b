// Games constructed while a scope lives read "game/@dt" as its length; the default comes back
// when it ends.
#pragma once

#include "foundation/config/ek_config.h"

namespace orvel::ek::test {

class TickLengthScope {
public:
    explicit TickLengthScope(float seconds) { apply(seconds); }
    ~TickLengthScope() { apply(0.032f); }

private:
    static void apply(float seconds)
    {
        game_config().set("game/@dt", seconds);
        game_config().apply_value_defaults();
    }
};

}  // namespace orvel::ek::test
