#pragma once
// Quillet's command line, answered before the application object exists: that object needs a
// display and takes Qt's own options, while --help and --version must work without either and
// must not touch the settings, the lock or the autostart entry.

#include <optional>

namespace cli {

// Looks at the arguments of main(). None: returns nothing, and the program starts as usual.
// --help or -h, --version or -v alone: prints the usage or "Quillet 1.0" on standard output and
// returns 0 (1 when standard output cannot be written). Anything else, an extra argument
// included: prints what was wrong and the usage on standard error and returns 2.
std::optional<int> HandleArguments(int argc, const char* const* argv);

} // namespace cli
