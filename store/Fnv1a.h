#pragma once
// The one hash the store keeps in names and files: 64-bit FNV-1a, the same on every machine and
// in every build, unlike std::hash.

#include <cstdint>
#include <string_view>

namespace store {

inline constexpr std::uint64_t kFnv1aStart = 14695981039346656037ULL;

// The hash of `bytes`, or of what came before them when `hash` is that one's.
inline std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aStart) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace store
