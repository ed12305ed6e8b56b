#include "app/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace cli {

namespace {

constexpr const char* kVersionLine = "Quillet 1.0\n";

// The guide lies in Help beside the real executable, wherever the link that started it is; the
// program's own path is what the kernel reports, not argv[0].
std::string GuidePath() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "Help/index.html beside the program";
    return (exe.parent_path() / "Help" / "index.html").string();
}

std::string Usage() {
    return "Usage: quillet [--help | --version]\n"
           "Keeps short notes at hand in the system tray. Started without options, Quillet asks\n"
           "for a profile (or opens the one of single-user mode) and stays in the tray until you\n"
           "choose Exit Quillet.\n"
           "\n"
           "  -h, --help      show this help and exit\n"
           "  -v, --version   show the version and exit\n"
           "\n"
           "Settings: $XDG_CONFIG_HOME/Quillet/registry.reg (~/.config when it is unset)\n"
           "User's guide (F1): " +
           GuidePath() + "\n";
}

// A --help piped into a full disk or a closed pipe must not report success.
int Print(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) {
        std::fprintf(stderr, "quillet: cannot write the answer: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int Refuse(std::string_view what, std::string_view argument) {
    std::fprintf(stderr, "quillet: %.*s \"%.*s\"\n%s", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(argument.size()), argument.data(), Usage().c_str());
    return 2;
}

} // namespace

std::optional<int> HandleArguments(int argc, const char* const* argv) {
    if (argc <= 1)
        return std::nullopt;
    const std::string_view first = argv[1];
    const bool help = first == "--help" || first == "-h";
    const bool version = first == "--version" || first == "-v";
    if (!help && !version)
        return Refuse(first.starts_with('-') ? "unknown option" : "takes no arguments, not", first);
    if (argc > 2)
        return Refuse(std::string(first) + " takes no further arguments, not", argv[2]);
    return Print(help ? Usage() : kVersionLine);
}

} // namespace cli
