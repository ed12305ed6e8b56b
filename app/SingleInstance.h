#pragma once
#include "platform/Xdg.h"

#include <QString>

// The per-user single-instance lock: an exclusive flock on Quillet.lock in the lock folder. The
// file is never truncated or removed; the kernel drops the lock when the process dies. It fails
// closed: when the lock cannot be had for certain, Problem() says why and the program must not
// run, since two copies saving one notes file lose each other's saves.
class SingleInstance {
public:
    explicit SingleInstance(const xdg::LockPlace& place);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // This process holds the lock.
    bool Held() const { return fd_ >= 0; }
    // Another running copy holds the lock.
    bool HeldElsewhere() const { return heldElsewhere_; }
    // Why the lock could not be taken, for the user; empty when it is held or held elsewhere.
    const QString& Problem() const { return problem_; }

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
    QString problem_;
};
