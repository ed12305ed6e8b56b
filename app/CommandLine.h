#pragma once
// Quillet's command line, answered before the application object exists: that object needs a
// display and takes Qt's own options, while --help and --version must work without either and
// must not touch the settings, the lock or the autostart entry, and an action for a running
// copy needs no display either.

#include <string>
#include <variant>

namespace app::cli {

// What a start asks of the program: to run (and, when a copy runs already, to bring it
// forward), or one of the actions of the desktop entry and of shortcuts, which a running copy
// does, or a copy started for them once its start-up has run.
enum class Action { Start, Show, NewNote, Find };
struct Request {
    Action action = Action::Start;
    // The text to find, for Find: the argument's bytes, as the shell gave them.
    std::string text;
};

// Looks at the arguments of main(). None: a Start. --show, --new-note, or --find TEXT (also
// --find=TEXT): that action. --help or -h, --version or -v alone: prints the usage or
// "Quillet 1.0" on standard output and returns 0 (1 when standard output cannot be written).
// Anything else, an extra argument included: prints what was wrong and the usage on standard
// error and returns 2.
std::variant<int, Request> HandleArguments(int argc, const char* const* argv);

} // namespace app::cli
