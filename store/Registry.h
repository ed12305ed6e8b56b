#pragma once
// The registry stand-in: a typed hive of keys and values under HKEY_CURRENT_USER, kept whole in
// one text file in the form of a registry export. An object keeps the hive it read for its own
// lifetime, and checks before each call, by one stat of the file, that the file is still the one
// it read (every write replaces the file, so any change shows); it reads the file again when
// not. Make one object per user action, so that nothing is kept between actions. Every change
// writes the file whole, atomically. The Run key's value "Quillet" lives in the XDG autostart
// entry (store/Autostart.h).

#include "store/Autostart.h"
#include "store/StoreError.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace store {

struct HiveValue;

struct HiveLocation {
    std::filesystem::path hiveFile;      // $XDG_CONFIG_HOME/Quillet/registry.reg
    std::filesystem::path autostartFile; // $XDG_CONFIG_HOME/autostart/Quillet.desktop
};

class Registry {
public:
    // A hive past this size is refused rather than read into memory: a settings file never
    // comes near it.
    static constexpr std::int64_t kMaxHiveBytes = std::int64_t{64} << 20;

    explicit Registry(HiveLocation where);

    // Opens the key at `path`, absolute from HKEY_CURRENT_USER ("\Software\Velmarsh"), and makes
    // it the current key. With `canCreate`, a missing key and its missing parents are created
    // (a failed write raises StoreError). Without it, a missing key gives false and leaves no
    // key open: reads then behave as for absent values and writes raise.
    // A hive file that cannot be parsed, or larger than kMaxHiveBytes, raises StoreError naming
    // the file (and the line).
    bool OpenKey(std::string_view path, bool canCreate);
    void CloseKey();
    bool HasCurrentKey() const;

    // Whether the key at the absolute `path` exists. HKEY_CURRENT_USER\Software and the Run key
    // always exist.
    bool KeyExists(std::string_view path) const;

    // Reads a value of the current key. An absent string reads as the empty text; a string of
    // another kind raises. An absent integer, boolean or float, or one of another kind, raises.
    // Any non-zero DWORD reads as true.
    std::string ReadString(std::string_view name) const;
    std::int32_t ReadInteger(std::string_view name) const;
    bool ReadBool(std::string_view name) const;
    double ReadFloat(std::string_view name) const;
    bool ValueExists(std::string_view name) const;

    // Writes a value of the current key; raises StoreError when no key is open, when the text
    // holds a line break, when the hive would grow past kMaxHiveBytes as text (keys are written
    // with their whole paths), or when the file cannot be written; the file then stays as it
    // was, and so does what the object reads.
    // Strings are UTF-8; a boolean is the DWORD 1 or 0; a float the 8 IEEE bytes.
    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, std::int32_t value);
    void WriteBool(std::string_view name, bool value);
    void WriteFloat(std::string_view name, double value);

    // Deletes a value of the current key. A missing value, or no open key, is no error: false.
    bool DeleteValue(std::string_view name);

    // Deletes the key at the absolute `path` with all its values and sub-keys; false when it
    // does not exist. The root, \Software and the Run key are never deleted (false).
    bool DeleteKey(std::string_view path);

private:
    struct Loaded;

    Loaded& Current() const;
    // The value `name` of the current key that an integer, a boolean or a float reads: it must
    // be there, and the autostart entry only ever holds a text.
    const HiveValue& RequiredValue(std::string_view name) const;
    void Save(Loaded& loaded);
    void Put(HiveValue value);
    void PutNonText(HiveValue value);

    HiveLocation where_;
    std::optional<std::string> currentKey_;
    // Shared by copies: it always matches the file version its stamp names.
    mutable std::shared_ptr<Loaded> loaded_;
};

} // namespace store
