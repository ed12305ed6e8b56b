#pragma once
#include <stdexcept>
#include <string>

namespace store {

// Every failure of the settings store and of the notes file. Callers guard a group of reads
// or writes with one catch of this type.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not an optionally signed decimal integer within 32 bits.
class ConversionError : public StoreError {
public:
    using StoreError::StoreError;
};

// A file that was to be made new is there: another program or the user put it in place in the
// meantime, and it was left as it is.
class FileExistsError : public StoreError {
public:
    using StoreError::StoreError;
};

} // namespace store
