#pragma once
// The hive's text form, a registry export (REGEDIT4), both ways.

#include "store/Hive.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace store {

// Reads the text form strictly: whatever it cannot read (a line of no known form, a value of an
// unknown kind, a key beyond the bounds of Hive::PathProblem) raises StoreError "The settings file
// "<file>" cannot be read: line N: <why>", so that a damaged file is reported and never written
// over. Parents that the text does not name are created before the key. A later line for the
// same value replaces the earlier one, as an import does. Costs time in proportion to the text.
Hive ParseHive(std::string_view text, const std::filesystem::path& file);

// The text form of `hive`: the header, then each key in order with its values in order, each
// key followed by an empty line, LF line ends. ParseHive of it gives the same hive back.
std::string SerializeHive(const Hive& hive);

// The size in bytes of SerializeHive(hive), found without making the text: keys are written with
// their whole paths, so a small hive of deep keys with long names can take far more room as text
// than the reader accepts, and more memory than the machine has.
std::uint64_t SerializedSize(const Hive& hive);

} // namespace store
