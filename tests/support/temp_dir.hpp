// A scratch directory for a test: made fresh under the system's temporary
// directory and removed with everything in it when the object goes. Header
// only, so that file-tool tests need not link the simulated machine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kiv::test {

class TempDir {
public:
    // `prefix` names the directory (prefix-XXXXXX); path() is empty when
    // it could not be made.
    explicit TempDir(const std::string& prefix) {
        std::error_code ec;
        std::string name = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
        if (!ec && ::mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~TempDir() {
        if (path_.empty()) return;
        // A test may have taken the owner's rights away to provoke a failure.
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace kiv::test
