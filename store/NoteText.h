#pragma once
// The rules of a note's text, in one place: the limits of the subject and the body, how a line
// break is counted, written in the editors and stored, and which characters the notes file can
// hold. Texts are UTF-8 unless said otherwise; the notes file holds Windows-1252.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// The two fields of a note that the user edits.
enum class NoteField : std::uint8_t { Subject, Body };

inline constexpr int kSubjectMaxLength = 50;
// A line break counts two (CR LF), as the notes file counts it.
inline constexpr int kBodyMaxLength = 1000;

// The editors separate lines with LF; the notes file counts and keeps CR LF. ToCrLf turns every
// LF that does not follow a CR into CR LF (a CR LF stays one break); ToLf turns every CR LF into
// LF and leaves a lone CR alone.
std::string ToCrLf(std::string_view text);
std::string ToLf(std::string_view text);

// The length in characters (code points).
int TextLength(std::string_view text);
// The body's length as the notes file counts it: a line break (LF, or CR LF) counts two.
int BodyLength(std::string_view text);

// The stored form of a body's line breaks, in place and length-keeping, leftmost pair first,
// on Windows-1252 bytes: CR LF becomes two pilcrows (0xB6 0xB6), and back. Other control
// characters are kept as they are.
std::string EncodeLineBreaks(std::string bytes);
std::string DecodeLineBreaks(std::string bytes);

// Whether the notes file can hold the character: Windows-1252 holds 256 of them.
bool CanStore(char32_t codePoint);
// The notes file's bytes of `text`; nullopt when a character cannot be stored or the UTF-8 is
// malformed. Nothing is replaced silently.
std::optional<std::string> ToStoredBytes(std::string_view text);
// The text of the notes file's bytes; every byte value is one character.
std::string FromStoredBytes(std::string_view bytes);

// What of a text the user puts into a field goes in: the characters the notes file cannot hold
// (and bytes that are not well-formed UTF-8) are left out, and the text is cut at the end to
// the room left. The one rule for typing, pasting and dropping alike.
struct Insertion {
    std::string text;
    bool leftOut = false; // characters were left out
    bool cut = false;     // the end was cut off for want of room
};
// For the subject: its lines (split at CR LF, LF or CR) are joined with a blank, empty ones
// dropped; `room` is in characters.
Insertion FitIntoSubject(std::string_view inserted, int room);
// For the body: every line break becomes LF, as the editor holds it; `room` counts a line
// break two. A break that does not fit whole is cut with what follows it.
Insertion FitIntoBody(std::string_view inserted, int room);

} // namespace store
