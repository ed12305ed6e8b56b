/*
 * Gives a store test its own folder for as long as the object lives, with helpers that move files
 * as raw bytes so that line ends and encodings compare exactly.
 */
#pragma once
// A fresh folder under the temporary folder for each test, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillet-store-XXXXXX").string();
        // mkdtemp writes the name it made over the six X in the buffer, so the path is taken from
        // it after the call.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    // A copy would remove the same folder when it goes.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // Takes the failure of a removal as a value, since an exception leaving a destructor ends
        // the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as empty, just like an empty file.
inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path TestData(std::string_view name) {
    return std::filesystem::path(QUILLET_TEST_DATA) / name;
}

// How many temporary files of an atomic write (their names begin with ".") are in `folder`.
inline int TemporaryLeftovers(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().filename().string().front() == '.' ? 1 : 0;
    }
    return count;
}
