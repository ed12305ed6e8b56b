#pragma once
// The one place where the program's files are found, so that tests can point them at a
// temporary folder through the environment.

#include "store/Registry.h"

#include <QString>

namespace xdg {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or empty.
QString ConfigHome();
// The hive $XDG_CONFIG_HOME/Quillet/registry.reg and the autostart entry
// $XDG_CONFIG_HOME/autostart/Quillet.desktop.
store::HiveLocation Hive();
// The registry object of one user action, on the hive above: made here alone, so that tests
// point every use at their own folder.
store::Registry HiveRegistry();
// The folder of the single-instance lock: $XDG_RUNTIME_DIR, else a folder of the user's own
// under the temporary folder (created 0700, owner and mode checked, no link followed). Empty
// when no safe folder can be had.
QString LockFolder();

} // namespace xdg
