// The stamp: a magic line, the digest, the help file's identity, then the
// report to the end of the file.
#include "tools/man_stamp.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kiv {

namespace fs = std::filesystem;

namespace {

// First line of a stamp, compared whole: a change of the layout needs a new text here, so that
// older stamps no longer match.
constexpr std::string_view magic = "KIVMAN stamp 1";

// Size, modification time, inode and device as one line of text. It is only compared for equality,
// so the nanoseconds need no leading zeros. Nothing is returned for a missing target or one that
// is not a regular file.
std::optional<std::string> identity_of(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_dev);
}

} // namespace

void RunDigest::add(std::string_view part) {
    add(static_cast<std::uint64_t>(part.size()));
    for (char c : part) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the
        // hash.
        hash_ ^= static_cast<unsigned char>(c);
        hash_ *= 0x100000001b3ull;
    }
}

// Takes the low byte first by shifting, so the digest does not depend on the machine's byte order.
void RunDigest::add(std::uint64_t number) {
    for (int i = 0; i < 8; ++i) {
        hash_ ^= (number >> (8 * i)) & 0xFF;
        hash_ *= 0x100000001b3ull;
    }
}

std::string RunDigest::hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
}

fs::path stamp_path(const fs::path& cache_file, const fs::path& target) {
    std::error_code ec;
    RunDigest name;
    // Made absolute and normalised, so "a/../x" and "x" share a stamp; symbolic links are not
    // resolved.
    name.add(fs::absolute(target, ec).lexically_normal().string());
    return cache_file.parent_path() / ("stamp-" + name.hex());
}

std::optional<std::string> stamp_report(const fs::path& stamp, std::string_view digest, const fs::path& target) {
    std::ifstream in(stamp, std::ios::binary);
    std::string line, saved_digest, saved_identity;
    if (!std::getline(in, line) || line != magic || !std::getline(in, saved_digest) || saved_digest != digest ||
        !std::getline(in, saved_identity))
        return std::nullopt;
    const std::optional<std::string> identity = identity_of(target);
    if (!identity || *identity != saved_identity) return std::nullopt;
    std::ostringstream report;
    // An empty report inserts nothing and still comes back as an empty string, which differs from
    // no stamp at all.
    report << in.rdbuf();
    return report.str();
}

bool save_stamp(const fs::path& stamp, std::string_view digest, const fs::path& target, std::string_view report) {
    // The identity is read here, so the target must be completely written before this call.
    const std::optional<std::string> identity = identity_of(target);
    if (!identity) return false;
    std::error_code ec;
    fs::create_directories(stamp.parent_path(), ec);
    fs::path temp = stamp;
    // The process number keeps two runs from writing the same temporary file, and staying in the
    // stamp's directory keeps the rename within one directory.
    temp += ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << magic << "\n" << digest << "\n" << *identity << "\n" << report;
        // Flushing brings out write errors before the rename; a file that could not be opened
        // fails here too.
        if (!out.flush()) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, stamp, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

} // namespace kiv
