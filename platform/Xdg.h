#pragma once
// The one place where the program's files are found, so that tests can point them at a
// temporary folder through the environment.

#include "store/Registry.h"

#include <QString>

#include <filesystem>

namespace platform::xdg {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or empty.
QString ConfigHome();
// $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or relative.
QString DataHome();
// Quillet's own data folder, $XDG_DATA_HOME/Quillet: a folder per profile with its removed
// notes and the copies of its notes file (store/DataFolder.h).
std::filesystem::path DataFolder();
// Where the store keeps the copy of a file that is written in place until the write is done
// (store::SetRecoveryFolder): $XDG_DATA_HOME/Quillet/.recovery, whose leading dot no profile's
// folder there can have (store/DataFolder.h), so that no profile shares it.
std::filesystem::path RecoveryFolder();
// The hive $XDG_CONFIG_HOME/Quillet/registry.reg and the autostart entry
// $XDG_CONFIG_HOME/autostart/Quillet.desktop.
store::HiveLocation HiveFiles();
// The registry object of one user action, on the hive above: made here alone, so that tests
// point every use at their own folder.
store::Registry HiveRegistry();
// A folder opened once, so that what was checked is what is used: the lock and the socket to
// the running copy are reached through `fd` (openat), never through the path again, so that a
// folder exchanged for a link after the check cannot send them elsewhere. `fd` is -1 and
// `problem` tells why, naming the folder, when the folder cannot be used.
class LockPlace {
public:
    LockPlace() = default;
    LockPlace(QString folder, int fd, QString problem);
    ~LockPlace();
    LockPlace(LockPlace&& other) noexcept;
    LockPlace& operator=(LockPlace&& other) noexcept;
    LockPlace(const LockPlace&) = delete;
    LockPlace& operator=(const LockPlace&) = delete;

    QString folder;
    int fd = -1;
    QString problem;
};

// How the folder's mode is judged: no one but its owner may write it (the settings folder), or
// exactly 0700 (the runtime folder, as the XDG rules ask of it).
enum class ModeRule { OwnerWritesAlone, Exactly0700 };

// Opens `folder` without following a link in its last part, and checks what was opened: a
// folder of this user whose mode passes `rule`.
LockPlace OpenLockFolder(const QString& folder, ModeRule rule);

// The single-instance lock's folder, whatever the environment: the settings folder
// $XDG_CONFIG_HOME/Quillet beside the hive it protects (created with mode 0700, and its missing
// parents too, when missing), where no one else may write.
LockPlace LockFolder();

// $XDG_RUNTIME_DIR, where earlier releases kept their lock, when it is a folder of this user
// with mode 0700; else no folder (fd -1). Its lock is taken too, so that a copy of an earlier
// release still running after an upgrade keeps this one out, and is kept out by it.
LockPlace RuntimeLockFolder();

} // namespace platform::xdg
