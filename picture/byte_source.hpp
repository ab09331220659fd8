// Where a picture decoder reads its file from: a positioned read that may
// deliver fewer bytes than asked (end of file or a read error). The viewer
// puts DOS reads behind it; the tools and tests read host files or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

namespace kiv {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to into.size() bytes at `position`; returns how many arrived.
    [[nodiscard]] virtual std::size_t read_at(std::uint64_t position, std::span<std::uint8_t> into) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] std::size_t read_at(std::uint64_t position, std::span<std::uint8_t> into) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A host file opened read-only; `is_open` tells whether the open succeeded.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    [[nodiscard]] bool is_open() const { return file_ != nullptr; }
    [[nodiscard]] std::size_t read_at(std::uint64_t position, std::span<std::uint8_t> into) override;

private:
    std::FILE* file_ = nullptr;
};

} // namespace kiv
