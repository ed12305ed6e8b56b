/*
 * Turns an autostart command, a program's path in double quotes, into the text of a desktop entry
 * and reads it back from such a file. Writing applies two layers in turn, the Exec line's quoting
 * and then the escaping of string values, and reading undoes them in reverse order. The reader
 * takes little beyond the form that the writer makes, so a hand-edited Exec line with arguments or
 * field codes is refused instead of half understood.
 */
#include "store/Autostart.h"

#include "store/FileIo.h"
#include "store/Lines.h"
#include "store/StoreError.h"

namespace store {
namespace {

// The Exec line of the entry's [Desktop Entry] group; nullopt when there is none.
std::optional<std::string> ExecLineOf(std::string_view entry) {
    bool inGroup = false;
    std::optional<std::string> exec;
    ForEachLine(entry, [&](const Line& at) {
        const std::string_view line = entry.substr(at.begin, at.end - at.begin);
        if (!line.empty() && line.front() == '[') {
            // Each header switches this anew, so an Exec line in another group, such as an
            // action's, is passed over.
            inGroup = line == "[Desktop Entry]";
        } else if (inGroup && line.substr(0, 4) == "Exec") {
            // Only blanks may stand between the key and its "=": "Exec = x" counts, while
            // "ExecFoo=x" leaves "Foo" there and does not.
            std::string_view rest = line.substr(4);
            const std::size_t equals = rest.find('=');
            if (equals != std::string_view::npos &&
                rest.substr(0, equals).find_first_not_of(" \t") == std::string_view::npos) {
                rest.remove_prefix(equals + 1);
                while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
                    rest.remove_prefix(1);
                }
                exec.emplace(rest);
                return false;
            }
        }
        return true;
    });
    return exec;
}

} // namespace

std::string DesktopEntry(std::string_view runValue) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillet\n"
           "Exec=" +
           ExecLineFromRunValue(runValue) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Gives nullopt only when ReadWholeFile gives no content; an entry without an Exec line raises
// just as one with a foreign command does.
std::optional<std::string> ReadRunValue(const std::filesystem::path& file) {
    const auto entry = ReadWholeFile(file);
    if (!entry) {
        return std::nullopt;
    }
    const auto execLine = ExecLineOf(*entry);
    auto runValue = execLine ? RunValueFromExecLine(*execLine) : std::nullopt;
    if (!runValue) {
        throw StoreError("The autostart entry \"" + file.string() +
                         "\" has an Exec line that Quillet did not write");
    }
    return runValue;
}

std::string ExecLineFromRunValue(std::string_view runValue) {
    // Three characters are the least: both quotes and one character of path. The size is tested
    // first because front() and back() need a non-empty view.
    if (runValue.size() < 3 || runValue.front() != '"' || runValue.back() != '"') {
        throw StoreError("The autostart command must be a program's path in double quotes");
    }
    const std::string_view path = runValue.substr(1, runValue.size() - 2);
    // First the Exec line's own quoting of one argument...
    std::string quoted = "\"";
    for (const char c : path) {
        // Unsigned, or the bytes of a UTF-8 path from 0x80 up could be negative and pass for
        // control characters. A tab is let through because the second pass has an escape for it.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            throw StoreError("The program's path holds a control character that an autostart "
                             "entry cannot hold");
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    // ...then the escaping of a desktop entry's string value.
    std::string line;
    // Must come second, as it doubles the backslashes that the quoting added: the path /a$b is
    // "/a\$b" after the first pass and "/a\\$b" here. A backslash in the path ends up as four.
    for (const char c : quoted) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            line += c;
        }
    }
    return line;
}

namespace {

// Undoes the escaping of a desktop entry's string value; nullopt for an escape it does not know.
std::optional<std::string> UnescapeEntryString(std::string_view execLine) {
    std::string unescaped;
    for (std::size_t i = 0; i < execLine.size(); ++i) {
        if (execLine[i] != '\\') {
            unescaped += execLine[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // spoils the whole value.
        if (++i == execLine.size()) {
            return std::nullopt;
        }
        switch (execLine[i]) {
        case '\\':
            unescaped += '\\';
            break;
        case 's':
            unescaped += ' ';
            break;
        case 't':
            unescaped += '\t';
            break;
        default:
            return std::nullopt;
        }
    }
    return unescaped;
}

} // namespace

std::optional<std::string> RunValueFromExecLine(std::string_view execLine) {
    const std::optional<std::string> unescapedOr = UnescapeEntryString(execLine);
    if (!unescapedOr) {
        return std::nullopt;
    }
    const std::string& unescaped = *unescapedOr;
    if (unescaped.size() < 3 || unescaped.front() != '"') {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = 1; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // Only a bare quote gets here, since the backslash branch below consumes an escaped one
        // together with its backslash.
        if (c == '"') {
            // One quoted argument and nothing after it: the form that ExecLineFromRunValue writes.
            if (i + 1 != unescaped.size() || path.empty()) {
                return std::nullopt;
            }
            return "\"" + path + "\"";
        }
        if (c == '\\') {
            if (++i == unescaped.size()) {
                return std::nullopt;
            }
            const char escaped = unescaped[i];
            if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') {
                return std::nullopt;
            }
            path += escaped;
        } else if (c == '%') {
            // "%%" stands for one percent sign; a single one starts a field code such as %U, which
            // is no part of a path.
            if (++i == unescaped.size() || unescaped[i] != '%') {
                return std::nullopt;
            }
            path += '%';
        } else if (c == '`' || c == '$') {
            return std::nullopt;
        } else {
            path += c;
        }
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

} // namespace store
