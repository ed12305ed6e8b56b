/*
 * Turns the arguments of main() into either a Request for the program to carry out or an exit code
 * for an answer already printed. The first argument picks the branch, and each branch then checks
 * the argument count itself. Help and version text goes through Print to standard output; a
 * refused command line gets its reason and the usage on standard error, and yields 2.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace app::cli {

namespace {

constexpr const char* kVersionLine = "Quillet 1.0\n";

// The guide lies in Help beside the real executable, wherever the link that started it is; the
// program's own path is what the kernel reports, not argv[0].
std::string GuidePath() {
    std::error_code error;
    // The error_code overload does not throw, so an unreadable /proc still leaves a usage text to
    // print.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "Help/index.html beside the program";
    }
    return (exe.parent_path() / "Help" / "index.html").string();
}

std::string Usage() {
    return "Usage: quillet [--show | --new-note | --find TEXT | --help | --version]\n"
           "Keeps short notes at hand in the system tray. Started without options, Quillet asks\n"
           "for a profile (or opens the one of single-user mode) and stays in the tray until you\n"
           "choose Exit Quillet. It runs once per user: a second start brings the running one\n"
           "forward, and each action below is done by the running one, or by a Quillet that it\n"
           "starts when none runs.\n"
           "\n"
           "  --show          show the window\n"
           "  --new-note      show the window with a new note, as Ctrl+Insert does\n"
           "  --find TEXT     show the window and find TEXT across the notes\n"
           "  -h, --help      show this help and exit\n"
           "  -v, --version   show the version and exit\n"
           "\n"
           "Settings: $XDG_CONFIG_HOME/Quillet/registry.reg (~/.config when it is unset)\n"
           "User's guide (F1): " +
           GuidePath() + "\n";
}

// A --help piped into a full disk or a closed pipe must not report success.
int Print(std::string_view text) {
    // fwrite may only fill stdio's buffer, so a full disk can first show at the fflush below,
    // which runs even after a short write.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) {
        std::fprintf(stderr, "quillet: cannot write the answer: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int Refuse(std::string_view what, std::string_view argument) {
    // A string_view need not end in a NUL, hence the explicit lengths.
    std::fprintf(stderr, "quillet: %.*s \"%.*s\"\n%s", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(argument.size()), argument.data(), Usage().c_str());
    return 2;
}

} // namespace

std::variant<int, Request> HandleArguments(int argc, const char* const* argv) {
    if (argc <= 1) {
        return Request{};
    }
    const std::string_view first = argv[1];
    // The one option with a value also takes it GNU's way, joined with "=".
    if (first.starts_with("--find=")) {
        if (argc > 2) {
            return Refuse("--find takes no further arguments, not", argv[2]);
        }
        // Seven is the length of "--find=": "--find=milk" gives "milk", and "--find=" alone gives
        // an empty text, which is accepted here.
        return Request{Action::Find, std::string(first.substr(7))};
    }
    if (first == "--find") {
        if (argc < 3) {
            std::fprintf(stderr, "quillet: --find needs the text to find\n%s", Usage().c_str());
            return 2;
        }
        if (argc > 3) {
            return Refuse("--find takes no further arguments, not", argv[3]);
        }
        // The text is taken even when it looks like an option: "--find --show" searches for
        // "--show". Unquoted words are refused above, since "--find two words" makes argc 4.
        return Request{Action::Find, argv[2]};
    }
    const bool help = first == "--help" || first == "-h";
    const bool version = first == "--version" || first == "-v";
    const bool show = first == "--show";
    const bool newNote = first == "--new-note";
    if (!help && !version && !show && !newNote) {
        return Refuse(first.starts_with('-') ? "unknown option" : "takes no arguments, not", first);
    }
    if (argc > 2) {
        // The joined string is a temporary that lives until Refuse returns, so the view of it
        // stays valid.
        return Refuse(std::string(first) + " takes no further arguments, not", argv[2]);
    }
    if (show || newNote) {
        return Request{show ? Action::Show : Action::NewNote, {}};
    }
    return Print(help ? Usage() : kVersionLine);
}

} // namespace app::cli
