// Windows-1252 both ways, the reading of a notes file's text in either encoding, and the
// autostart entry's escaping of the Exec line: every round trip gives back what went in.
#include "FuzzSupport.h"
#include "store/Autostart.h"
#include "store/Cp1252.h"
#include "store/NoteText.h"
#include "store/StoreError.h"
#include "store/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string utf8 = store::Cp1252ToUtf8(bytes);
    fuzz::Check(store::Utf8ToCp1252(utf8) == std::optional<std::string>(bytes),
                "a Windows-1252 text does not come back");
    if (const auto cp1252 = store::Utf8ToCp1252(bytes)) {
        fuzz::Check(store::Cp1252ToUtf8(*cp1252) == bytes, "a UTF-8 text does not come back");
    }

    // The quick check of whole texts agrees with the decoding of each code point.
    std::size_t decoded = 0;
    while (decoded < bytes.size() && store::DecodeUtf8(bytes, decoded)) {
    }
    fuzz::Check(store::WellFormedPrefix(bytes) == decoded,
                "the check of whole texts and the decoding disagree");

    // Whatever bytes a file holds, what the editors get is well-formed UTF-8, and a value the
    // user did not change goes back as the same bytes.
    const std::optional<store::NotesEncoding> decided = store::EncodingOfBytes(bytes);
    if (decided == store::NotesEncoding::Utf8 && !bytes.starts_with(store::kUtf8ByteOrderMark)) {
        fuzz::Check(store::IsWellFormedUtf8(bytes), "ill-formed bytes were taken for UTF-8");
    }
    if (decided == store::NotesEncoding::Windows1252) {
        fuzz::Check(!store::IsWellFormedUtf8(bytes), "UTF-8 was taken for Windows-1252");
    }
    for (const auto encoding : {store::NotesEncoding::Windows1252, store::NotesEncoding::Utf8}) {
        const std::string shown = store::BodyFromStoredBytes(bytes, encoding);
        fuzz::Check(store::IsWellFormedUtf8(shown), "a value shows as ill-formed UTF-8");
        const std::string subject = store::FromStoredBytes(bytes, encoding);
        if (encoding == store::NotesEncoding::Windows1252 || store::IsWellFormedUtf8(bytes)) {
            fuzz::Check(store::ToStoredBytes(subject, encoding) ==
                            std::optional<std::string>(bytes),
                        "a value read does not go back as its bytes");
        }
    }

    if (const auto runValue = store::RunValueFromExecLine(bytes)) {
        try {
            fuzz::Check(store::RunValueFromExecLine(store::ExecLineFromRunValue(*runValue)) ==
                            runValue,
                        "an Exec line read back does not come back");
        } catch (const store::StoreError&) {
            // Read back, a control character is kept; it is never written.
        }
    }
    const std::string quoted = "\"" + std::string(bytes) + "\"";
    try {
        const std::string exec = store::ExecLineFromRunValue(quoted);
        fuzz::Check(exec.find_first_of("\r\n") == std::string::npos, "an Exec line breaks");
        fuzz::Check(store::RunValueFromExecLine(exec) == std::optional<std::string>(quoted),
                    "a program's path does not come back from its Exec line");
    } catch (const store::StoreError&) {
        // A path holding a control character has no Exec line.
    }
    return 0;
}
