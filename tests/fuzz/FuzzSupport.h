#pragma once
// Shared by the fuzz targets: a scratch folder on tmpfs, removed at exit, and file writes
// without fsync (the store's system-call table makes that a one-line change), so that each run
// tests the formats at memory speed. What a flush guarantees is the store tests' business.

#include "store/SysCalls.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fuzz {

// $QUILLET_FUZZ_SCRATCH when set (tests/fuzz/run.sh points it into a folder it removes, even
// after a finding), else a fresh folder on tmpfs removed at exit.
inline const std::filesystem::path& Scratch() {
    static const std::filesystem::path folder = [] {
        store::Sys().fsync = [](int) { return 0; };
        if (const char* given = std::getenv("QUILLET_FUZZ_SCRATCH")) {
            std::filesystem::create_directories(given);
            return std::filesystem::path(given);
        }
        const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/quillet-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Scratch(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline void Put(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Get(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The input cut at each NUL byte, so that one input carries a file and the names and values of
// an operation on it. Missing pieces are empty.
inline std::vector<std::string_view> Pieces(const std::uint8_t* data, std::size_t size,
                                            std::size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < count) {
        const std::size_t nul = rest.find('\0');
        pieces.push_back(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    pieces.push_back(rest);
    return pieces;
}

[[noreturn]] inline void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

inline void Check(bool holds, const char* what) {
    if (!holds) {
        Finding(what);
    }
}

} // namespace fuzz
