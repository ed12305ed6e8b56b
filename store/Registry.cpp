/*
 * Reads and changes a tree of keys and values by path and name, with one text file as its store.
 * Calls that need the tree get it from Current, which keeps the parsed copy while the file's stamp
 * still matches and parses the file again otherwise. A change edits that copy first and then goes
 * through Save, which writes the whole tree out. Value calls work on the key that OpenKey last
 * selected, while KeyExists and DeleteKey take a path of their own. The Run key's one special
 * value is diverted to the autostart file before the tree is looked at.
 */
#include "store/Registry.h"

#include "store/FileIo.h"
#include "store/Hive.h"
#include "store/HiveLayout.h"
#include "store/HiveText.h"
#include "store/Utf8.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace store {

// The hive as the file held it when `stamp` was taken, and the text it was read from.
struct Registry::Loaded {
    Hive hive;
    std::string text;
    std::optional<FileStamp> stamp; // none: matches no file, so it is read again
};

namespace {

using Parts = std::vector<std::string_view>;

// The parts are views into `path`, so its text must outlive them. "\Software\A" gives an empty
// part at 0, which is dropped, then "Software" from 1 to 9 and "A" from 10 to 11; an empty path
// gives no parts, which means the root.
Parts SplitPath(std::string_view path) {
    Parts parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        // The last part has no backslash after it, so find gives npos; without the min, end + 1
        // would wrap to 0 and the loop would never end.
        const std::size_t end = std::min(path.find('\\', begin), path.size());
        // Empty parts are dropped: "\Software\" and "Software" address one key.
        if (end > begin) {
            parts.push_back(path.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return parts;
}

std::string JoinPath(const Parts& parts) {
    std::string path;
    for (const auto part : parts) {
        path += '\\';
        path += part;
    }
    return path.empty() ? "\\" : path;
}

const std::vector<std::string>& RunKeyFolded() {
    static const std::vector<std::string> folded = [] {
        std::vector<std::string> names;
        for (const auto part : SplitPath(hivelayout::kRunKey)) {
            names.push_back(FoldName(part));
        }
        return names;
    }();
    return folded;
}

// The root, \Software and the Run key with its parents exist whatever the file holds.
bool AlwaysExists(const Parts& parts) {
    const auto& run = RunKeyFolded();
    // A longer path lies below the Run key and has to be in the hive. A shorter one passes when it
    // is a prefix, and no parts at all, the root, pass without a comparison.
    if (parts.size() > run.size()) {
        return false;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (FoldName(parts[i]) != run[i]) {
            return false;
        }
    }
    return true;
}

// Whether `name` of the open key `key` is the autostart entry's value.
bool AtRunValue(const std::optional<std::string>& key, std::string_view name) {
    if (!key) {
        return false;
    }
    const Parts parts = SplitPath(*key);
    // The equal length turns the prefix test of AlwaysExists into a whole match; without it
    // "\Software" would pass as the Run key.
    return parts.size() == RunKeyFolded().size() && AlwaysExists(parts) &&
           FoldName(name) == FoldName(hivelayout::kRunValue);
}

[[noreturn]] void RaiseMissing(std::string_view name) {
    throw StoreError("The setting \"" + std::string(name) + "\" does not exist");
}

[[noreturn]] void RaiseWrongKind(std::string_view name) {
    throw StoreError("The setting \"" + std::string(name) + "\" is not of the expected kind");
}

[[noreturn]] void RaiseCannotWrite(std::string_view name, std::string_view why) {
    throw StoreError("Cannot write the setting \"" + std::string(name) + "\": " + std::string(why));
}

[[noreturn]] void RaiseTooLarge(const std::filesystem::path& file) {
    throw StoreError("The settings file \"" + file.string() +
                     "\" cannot be read: it is larger than " +
                     std::to_string(Registry::kMaxHiveBytes >> 20) + " MiB");
}

} // namespace

Registry::Registry(HiveLocation where) : where_(std::move(where)) {}

Registry::Loaded& Registry::Current() const {
    const std::optional<FileStamp> now = StampOf(where_.hiveFile);
    // `now` is tested by itself because two empty stamps compare equal: with the file missing, a
    // hive whose failed save had cleared its stamp would otherwise be handed back with the unsaved
    // change.
    if (loaded_ && now && loaded_->stamp == now) {
        return *loaded_;
    }
    // Dropped before anything below can raise, so that a refused or unparsable file leaves no
    // older hive to answer from. References from an earlier call may dangle from here on.
    loaded_.reset();
    if (now && now->size > kMaxHiveBytes) {
        RaiseTooLarge(where_.hiveFile);
    }
    auto fresh = std::make_shared<Loaded>();
    FileStamp stamp;
    // A missing file gives an empty hive without a stamp, so the next call looks for the file
    // again.
    if (auto text = ReadWholeFile(where_.hiveFile, &stamp)) {
        // The file may have been replaced since the stat above, so the size that came with the
        // read is checked too.
        if (stamp.size > kMaxHiveBytes) {
            RaiseTooLarge(where_.hiveFile);
        }
        fresh->hive = ParseHive(*text, where_.hiveFile);
        fresh->text = std::move(*text);
        fresh->stamp = stamp;
    }
    loaded_ = std::move(fresh);
    return *loaded_;
}

void Registry::Save(Loaded& loaded) {
    try {
        // A file that the next read would refuse is never written: the change is dropped.
        if (SerializedSize(loaded.hive) > static_cast<std::uint64_t>(kMaxHiveBytes)) {
            // Raised inside the try, so that the catch below discards the oversized hive as well.
            throw StoreError("Cannot write the settings file \"" + where_.hiveFile.string() +
                             "\": it would grow larger than " +
                             std::to_string(kMaxHiveBytes >> 20) +
                             " MiB, which no start could read");
        }
        std::string text = SerializeHive(loaded.hive);
        // Prevent redundant writings.
        if (text == loaded.text) {
            return;
        }
        // Taking the written file's stamp lets the next Current accept this hive without reading
        // the file back.
        loaded.stamp =
            WriteFileAtomically(where_.hiveFile, text, WriteOptions{0600, false, true}).stamp;
        loaded.text = std::move(text);
    } catch (...) {
        // The change held in memory never reached the file: it must not be read back.
        loaded.stamp.reset();
        throw;
    }
}

bool Registry::OpenKey(std::string_view path, bool canCreate) {
    // Closed first, so that each way out but the last, exceptions included, leaves no key open.
    currentKey_.reset();
    const Parts parts = SplitPath(path);
    if (const std::string_view tooLarge = Hive::PathProblem(parts); !tooLarge.empty()) {
        if (canCreate) {
            throw StoreError("Cannot create the key \"" + std::string(path) +
                             "\": " + std::string(tooLarge));
        }
        return false;
    }
    Loaded& loaded = Current();
    // A key that always exists opens even when the hive has no entry for it; Put makes the entry
    // once a value is written.
    if (loaded.hive.Find(parts) == Hive::kNone && !AlwaysExists(parts)) {
        if (!canCreate) {
            return false;
        }
        // A key that another program wrote with a lone CR in its name opens, but none is made
        // with one: its header line could not be told from two lines.
        if (HasLineBreak(path)) {
            throw StoreError("Cannot create the key \"" + std::string(path) +
                             "\": its name holds a line break");
        }
        loaded.hive.Ensure(parts);
        Save(loaded);
    }
    // Kept as a path and not as the hive's index, since the hive may be parsed anew between two
    // calls.
    currentKey_ = JoinPath(parts);
    return true;
}

void Registry::CloseKey() {
    currentKey_.reset();
}

bool Registry::HasCurrentKey() const {
    return currentKey_.has_value();
}

bool Registry::KeyExists(std::string_view path) const {
    const Parts parts = SplitPath(path);
    // Answered without touching the file, so these keys exist even when the hive cannot be read.
    if (AlwaysExists(parts)) {
        return true;
    }
    return Current().hive.Find(parts) != Hive::kNone;
}

namespace {

// The value `name` of the key `keyPath` in `hive`; nullptr when absent.
const HiveValue* LookUp(const Hive& hive, const std::string& keyPath, std::string_view name) {
    // The path is resolved on each call, so a key deleted since it was opened reads as one without
    // the value.
    const std::size_t key = hive.Find(SplitPath(keyPath));
    return key == Hive::kNone ? nullptr : hive.FindValue(key, name);
}

} // namespace

// The reference points into the loaded hive, so it must be used before another call can reload or
// change that hive.
const HiveValue& Registry::RequiredValue(std::string_view name) const {
    if (!currentKey_) {
        RaiseMissing(name);
    }
    if (AtRunValue(currentKey_, name)) {
        // An autostart entry that is there holds a text, which is the wrong kind here; without one
        // the value is missing.
        if (ReadRunValue(where_.autostartFile)) {
            RaiseWrongKind(name);
        }
        RaiseMissing(name);
    }
    const HiveValue* value = LookUp(Current().hive, *currentKey_, name);
    if (value == nullptr) {
        RaiseMissing(name);
    }
    return *value;
}

std::string Registry::ReadString(std::string_view name) const {
    if (!currentKey_) {
        return {};
    }
    if (AtRunValue(currentKey_, name)) {
        return ReadRunValue(where_.autostartFile).value_or(std::string());
    }
    const HiveValue* value = LookUp(Current().hive, *currentKey_, name);
    if (value == nullptr) {
        return {};
    }
    if (value->kind != ValueKind::String) {
        RaiseWrongKind(name);
    }
    return value->data;
}

std::int32_t Registry::ReadInteger(std::string_view name) const {
    const HiveValue& value = RequiredValue(name);
    if (value.kind != ValueKind::Dword) {
        RaiseWrongKind(name);
    }
    // The same 32 bits read as signed: a stored 4294967295 comes back as -1.
    return static_cast<std::int32_t>(value.dword);
}

bool Registry::ReadBool(std::string_view name) const {
    return ReadInteger(name) != 0;
}

double Registry::ReadFloat(std::string_view name) const {
    const HiveValue& value = RequiredValue(name);
    // The size check also keeps the loop below within the data.
    if (value.kind != ValueKind::Binary || value.data.size() != 8) {
        RaiseWrongKind(name);
    }
    std::uint64_t bits = 0;
    // The bytes are stored lowest first, so the loop runs from index 7 down to 0. For 1.0 they are
    // six 00, then F0 and 3F: 3F is taken first, then F0, giving 0x3FF0000000000000. Without the
    // unsigned cast, F0 could be sign-extended and set all the higher bits.
    for (std::size_t i = 8; i-- > 0;) {
        bits = (bits << 8) | static_cast<unsigned char>(value.data[i]);
    }
    return std::bit_cast<double>(bits);
}

bool Registry::ValueExists(std::string_view name) const {
    if (!currentKey_) {
        return false;
    }
    if (AtRunValue(currentKey_, name)) {
        // The presence of the file decides; what it holds is not looked at.
        return ReadWholeFile(where_.autostartFile).has_value();
    }
    return LookUp(Current().hive, *currentKey_, name) != nullptr;
}

void Registry::Put(HiveValue value) {
    if (!currentKey_) {
        RaiseCannotWrite(value.name, "no key is open");
    }
    // Only a string's data is checked: the bytes of a float may well include the code of a line
    // break.
    if (HasLineBreak(value.name) || (value.kind == ValueKind::String && HasLineBreak(value.data))) {
        RaiseCannotWrite(value.name, "a line break cannot be stored");
    }
    Loaded& loaded = Current();
    const Parts parts = SplitPath(*currentKey_);
    std::size_t key = loaded.hive.Find(parts);
    // The key was there when it was opened but may have been deleted since, and a write does not
    // bring it back. Only a key that always exists gets its entry made here.
    if (key == Hive::kNone) {
        if (!AlwaysExists(parts)) {
            RaiseCannotWrite(value.name, "the key \"" + *currentKey_ + "\" no longer exists");
        }
        key = loaded.hive.Ensure(parts);
    }
    // Names keep the case they were created with.
    loaded.hive.SetValue(key, std::move(value), true);
    Save(loaded);
}

// An integer or a float: never into the autostart entry, which holds only a text.
void Registry::PutNonText(HiveValue value) {
    if (AtRunValue(currentKey_, value.name)) {
        RaiseCannotWrite(value.name, "the autostart entry holds only a text");
    }
    Put(std::move(value));
}

void Registry::WriteString(std::string_view name, std::string_view value) {
    if (AtRunValue(currentKey_, name)) {
        // Put and its check are not reached on this path, so the text is checked here as well.
        if (HasLineBreak(value)) {
            RaiseCannotWrite(name, "a line break cannot be stored");
        }
        WriteFileAtomically(where_.autostartFile, DesktopEntry(value),
                            WriteOptions{0600, false, true});
        return;
    }
    Put(HiveValue{std::string(name), ValueKind::String, 0, std::string(value), 0});
}

void Registry::WriteInteger(std::string_view name, std::int32_t value) {
    PutNonText(
        HiveValue{std::string(name), ValueKind::Dword, 0, {}, static_cast<std::uint32_t>(value)});
}

void Registry::WriteBool(std::string_view name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteFloat(std::string_view name, double value) {
    std::string bytes;
    auto bits = std::bit_cast<std::uint64_t>(value);
    // Taking the low byte first fixes the order that ReadFloat expects, whatever the machine's own
    // byte order.
    for (int i = 0; i < 8; ++i) {
        bytes += static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    PutNonText(HiveValue{std::string(name), ValueKind::Binary, 0, std::move(bytes), 0});
}

bool Registry::DeleteValue(std::string_view name) {
    if (!currentKey_) {
        return false;
    }
    if (AtRunValue(currentKey_, name)) {
        // The whole autostart file goes, and the hive is neither read nor written.
        return RemoveFileDurably(where_.autostartFile);
    }
    Loaded& loaded = Current();
    const std::size_t key = loaded.hive.Find(SplitPath(*currentKey_));
    // A value that was not there returns before Save, so nothing is written for it.
    if (key == Hive::kNone || !loaded.hive.DeleteValue(key, name)) {
        return false;
    }
    Save(loaded);
    return true;
}

bool Registry::DeleteKey(std::string_view path) {
    const Parts parts = SplitPath(path);
    // The Run key's parents too: deleting one would take the Run key with it.
    if (AlwaysExists(parts)) {
        return false;
    }
    Loaded& loaded = Current();
    const std::size_t key = loaded.hive.Find(parts);
    if (key == Hive::kNone) {
        return false;
    }
    // The current key is not closed, even when it lies in the deleted branch: its values then read
    // as absent, and Put raises instead of creating it again.
    loaded.hive.DeleteKey(key);
    Save(loaded);
    return true;
}

} // namespace store
