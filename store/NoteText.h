#pragma once
// The rules of a note's text, in one place: the limits of the subject and the body, how a line
// break is counted, written in the editors and stored, which encoding a notes file has and
// which characters it can hold. Texts are UTF-8 unless said otherwise; a notes file holds
// UTF-8 or Windows-1252, as its own bytes say.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// The two fields of a note that the user edits.
enum class NoteField : std::uint8_t { Subject, Body };

// The limits count characters as the user sees them: code points, so that an emoji is one
// (not two UTF-16 halves, nor four bytes), and a combining mark is one of its own, as the
// editors step over it.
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

// The encoding of a notes file's text.
enum class NotesEncoding : std::uint8_t { Windows1252, Utf8 };

// What a notes file's bytes say of their encoding: UTF-8 when they begin with a UTF-8
// byte-order mark, or when they are well-formed UTF-8 holding at least one multi-byte sequence;
// Windows-1252 when they are not well-formed UTF-8. nullopt when they do not decide (empty, or
// ASCII only, which reads the same either way): the profile's choice decides then.
std::optional<NotesEncoding> EncodingOfBytes(std::string_view fileBytes);

// The stored form of a body's line breaks, on the notes file's bytes, leftmost pair first:
// CR LF becomes two pilcrows (U+00B6, the byte 0xB6 in Windows-1252, C2 B6 in UTF-8), and
// back; the length in characters stays. Other control characters are kept as they are.
std::string EncodeLineBreaks(std::string bytes, NotesEncoding encoding);
std::string DecodeLineBreaks(std::string bytes, NotesEncoding encoding);

// Whether a notes file of `encoding` can hold the character: Windows-1252 holds 256 of them,
// UTF-8 every one.
bool CanStore(char32_t codePoint, NotesEncoding encoding);
// The notes file's bytes of `text`; nullopt when a character cannot be stored or the UTF-8 is
// malformed. Nothing is replaced silently.
std::optional<std::string> ToStoredBytes(std::string_view text, NotesEncoding encoding);
// The text of the notes file's bytes. In Windows-1252 every byte value is one character; in
// UTF-8 a byte that begins no well-formed sequence shows as U+FFFD (the value keeps its bytes
// in the file as long as it is not edited).
std::string FromStoredBytes(std::string_view bytes, NotesEncoding encoding);

// A body both ways: the line-break coding and the conversion, in their order.
std::string BodyFromStoredBytes(std::string_view bytes, NotesEncoding encoding);
std::optional<std::string> BodyToStoredBytes(std::string_view text, NotesEncoding encoding);

// What of a text the user puts into a field goes in: the characters the notes file cannot hold
// (and bytes that are not well-formed UTF-8) are left out, and the text is cut at the end to
// the room left. The one rule for typing, pasting and dropping alike.
struct Insertion {
    std::string text;
    bool leftOut = false;     // characters were left out
    bool notStorable = false; // of them, characters that the file's encoding cannot hold
    bool cut = false;         // the end was cut off for want of room
};
// For the subject: its lines (split at CR LF, LF or CR) are joined with a blank, empty ones
// dropped; `room` is in characters.
Insertion FitIntoSubject(std::string_view inserted, int room, NotesEncoding encoding);
// For the body: every line break becomes LF, as the editor holds it; `room` counts a line
// break two. A break that does not fit whole is cut with what follows it.
Insertion FitIntoBody(std::string_view inserted, int room, NotesEncoding encoding);

} // namespace store
