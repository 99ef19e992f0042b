// Loads the configuration file named on the command line, sets one key and saves the file:
// exit status 0 when the load succeeded, 3 when it failed.
#include "foundation/config/config.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    orvel::Config config;
    bool          loaded = config.load(argv[1]);
    config.set("screen/@lx", 800);
    config.save(argv[1]);
    return loaded ? 0 : 3;
}
