#pragma once
// A key of the hive opened for one guarded group of reads or writes, and closed when the group
// ends, whichever way it ends.

#include "store/Registry.h"

#include <string_view>

namespace store {

class HiveKey {
public:
    // Opens the key at the absolute `path` in `reg`, as Registry::OpenKey does (with its
    // parents when `canCreate`; a hive that cannot be parsed or a failed creation raises).
    HiveKey(Registry& reg, std::string_view path, bool canCreate = false)
        : reg_(reg), opened_(reg.OpenKey(path, canCreate)) {}
    ~HiveKey() { reg_.CloseKey(); }
    HiveKey(const HiveKey&) = delete;
    HiveKey& operator=(const HiveKey&) = delete;

    // Whether the key exists and is open: reads of a missing key behave as for absent values,
    // and writes raise.
    bool Opened() const { return opened_; }
    Registry* operator->() const { return &reg_; }
    Registry& operator*() const { return reg_; }

private:
    Registry& reg_;
    bool opened_;
};

} // namespace store
