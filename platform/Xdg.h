#pragma once
// The one place where the program's files are found, so that tests can point them at a
// temporary folder through the environment.

#include "store/Registry.h"

#include <QString>

#include <filesystem>

namespace xdg {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or empty.
QString ConfigHome();
// $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or relative.
QString DataHome();
// Where the store keeps the copy of a file that is written in place until the write is done
// (store::SetRecoveryFolder): $XDG_DATA_HOME/Quillet/recovery.
std::filesystem::path RecoveryFolder();
// The hive $XDG_CONFIG_HOME/Quillet/registry.reg and the autostart entry
// $XDG_CONFIG_HOME/autostart/Quillet.desktop.
store::HiveLocation Hive();
// The registry object of one user action, on the hive above: made here alone, so that tests
// point every use at their own folder.
store::Registry HiveRegistry();
// Where the single-instance lock goes: a folder that no one else can write, so that no one can
// put a link or a file of their own in the lock's place. $XDG_RUNTIME_DIR when it is a folder of
// this user with mode 0700; else the settings folder $XDG_CONFIG_HOME/Quillet (created with mode
// 0700 when missing), when it is a folder of this user that no one else may write. No link is
// followed. When neither will do, `folder` is empty and `problem` tells, naming each folder, why.
struct LockPlace {
    QString folder;
    QString problem;
};
LockPlace LockFolder();

} // namespace xdg
