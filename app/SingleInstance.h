#pragma once
#include <QString>

// The per-user single-instance lock: an exclusive flock on Quillet.lock in the lock folder. The
// file is never truncated or removed; the kernel drops the lock when the process dies.
class SingleInstance {
public:
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Another running copy holds the lock.
    bool HeldElsewhere() const { return heldElsewhere_; }

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};
