// The hive's text form: whatever parses serializes to a text that parses to the same hive and
// serializes to itself; each value reads back through the key API by its kind; a write through
// the key API reaches the file; a text that does not parse is never written over.
#include "FuzzSupport.h"
#include "store/HiveLayout.h"
#include "store/HiveText.h"
#include "store/Registry.h"
#include "store/Utf8.h"

#include <bit>
#include <cstring>

namespace {

std::string PathOf(const store::Hive& hive, std::size_t key) {
    std::string path;
    for (std::size_t k = key; k != store::Hive::kNone; k = hive.ParentOf(k)) {
        path.insert(0, "\\" + hive.NameOf(k));
    }
    return path;
}

bool SameValue(const store::HiveValue& a, const store::HiveValue& b) {
    return a.name == b.name && a.kind == b.kind && a.otherType == b.otherType && a.data == b.data &&
           a.dword == b.dword;
}

void CheckSameHive(const store::Hive& a, const store::Hive& b) {
    fuzz::Check(a.KeyCount() == b.KeyCount(), "the re-read hive has other keys");
    for (std::size_t k = 0; k < a.KeyCount(); ++k) {
        fuzz::Check(a.NameOf(k) == b.NameOf(k) && a.ParentOf(k) == b.ParentOf(k),
                    "a key changed in the round trip");
        const auto& va = a.ValuesOf(k);
        const auto& vb = b.ValuesOf(k);
        fuzz::Check(va.size() == vb.size(), "a key's values changed in the round trip");
        for (std::size_t v = 0; v < va.size(); ++v) {
            fuzz::Check(SameValue(va[v], vb[v]), "a value changed in the round trip");
        }
    }
}

// Each value of the first keys as the key API reads it, by its kind. The Run key's value
// "Quillet" lives in the autostart entry, so that key is left out.
void CheckReadsByKind(const store::Hive& hive, const store::HiveLocation& where) {
    store::Registry reg(where);
    for (std::size_t k = 0; k < hive.KeyCount() && k < 16; ++k) {
        const std::string path = PathOf(hive, k);
        if (store::FoldName(path) == store::FoldName(store::hivelayout::kRunKey)) {
            continue;
        }
        fuzz::Check(reg.OpenKey(path, false), "a key of the file does not open");
        for (const store::HiveValue& value : hive.ValuesOf(k)) {
            switch (value.kind) {
            case store::ValueKind::String:
                fuzz::Check(reg.ReadString(value.name) == value.data, "a text reads otherwise");
                break;
            case store::ValueKind::Dword:
                fuzz::Check(reg.ReadInteger(value.name) == static_cast<std::int32_t>(value.dword),
                            "a dword reads otherwise");
                break;
            case store::ValueKind::Binary:
                if (value.data.size() == 8) {
                    // Bit for bit: a NaN's payload and the sign of a zero come back too.
                    std::uint64_t stored = 0;
                    std::memcpy(&stored, value.data.data(), 8);
                    fuzz::Check(std::bit_cast<std::uint64_t>(reg.ReadFloat(value.name)) == stored,
                                "a float reads otherwise");
                }
                break;
            case store::ValueKind::Other:
                fuzz::Check(reg.ValueExists(value.name), "a value of another kind is not seen");
                break;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const store::HiveLocation where{fuzz::Scratch() / "registry.reg",
                                    fuzz::Scratch() / "Quillet.desktop"};
    fuzz::Put(where.hiveFile, text);
    store::Hive hive;
    try {
        hive = store::ParseHive(text, where.hiveFile);
    } catch (const store::StoreError&) {
        store::Registry reg(where);
        try {
            reg.OpenKey(store::hivelayout::kSettingsKey, true);
            fuzz::Finding("a hive that does not parse was opened");
        } catch (const store::StoreError&) {
        }
        fuzz::Check(fuzz::Get(where.hiveFile) == text, "a hive that does not parse was written");
        return 0;
    }
    const std::string once = store::SerializeHive(hive);
    const store::Hive again = store::ParseHive(once, where.hiveFile);
    CheckSameHive(hive, again);
    fuzz::Check(store::SerializeHive(again) == once, "the written form is not stable");
    fuzz::Check(store::SerializedSize(hive) == once.size(), "the size of the text is not known");

    CheckReadsByKind(hive, where);
    store::Registry reg(where);
    reg.OpenKey(store::hivelayout::kSettingsKey, true);
    reg.WriteInteger("Fuzzed", 7);
    const store::Hive written = store::ParseHive(fuzz::Get(where.hiveFile), where.hiveFile);
    const std::size_t key = written.Find({"Software", "Velmarsh", "Quillet"});
    fuzz::Check(key != store::Hive::kNone, "the written key is missing");
    const store::HiveValue* value = written.FindValue(key, "Fuzzed");
    fuzz::Check(value != nullptr && value->dword == 7, "the written value is missing");
    return 0;
}
