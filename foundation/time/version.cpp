// This library's version.
#include "foundation/time/version.h"

namespace orvel {

const Version foundation_version(1, 0, 0, 0);

}  // namespace orvel
