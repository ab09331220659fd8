// The temporary file of KeywordRecords. It is appended to during the first
// pass (through a buffer that the back-fill can still change in place),
// rewritten in place by the text pointers, and read by the second pass, the
// sort and the keyword writing, which see it through a read-only mapping.
// The file is unlinked as soon as it is created, so no run, however it
// ends, leaves it behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/keyword_record.hpp"

namespace kiv {

class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates a file with a unique name in `directory`; name() gives the
    // name tried, for the message when this fails.
    [[nodiscard]] bool create(const std::filesystem::path& directory, std::size_t record_size);
    [[nodiscard]] const std::string& name() const { return name_; }
    void close();

    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] std::size_t record_size() const { return record_size_; }

    // First pass: appends record count() (false when a write failed).
    [[nodiscard]] bool append(const KeywordRecord& record);
    [[nodiscard]] bool read(std::size_t k, KeywordRecord& record);
    [[nodiscard]] bool rewrite(std::size_t k, const KeywordRecord& record);
    // Writes out what is buffered and maps the file for reading.
    [[nodiscard]] bool finish_appending();

    // After finish_appending: the bytes of record k. `scratch` (one record
    // long) is used only when the file could not be mapped.
    [[nodiscard]] std::span<const std::uint8_t> record_bytes(std::size_t k, std::span<std::uint8_t> scratch);
    // Writes pointers[k] over the state field of every record k.
    [[nodiscard]] bool install_text_pointers(std::span<const std::uint32_t> pointers);

private:
    [[nodiscard]] bool flush();

    int fd_ = -1;
    std::string name_;
    std::size_t record_size_ = 0;
    std::size_t count_ = 0;
    std::vector<std::uint8_t> pending_; // records buffer_first_ .. count_-1
    std::size_t buffer_first_ = 0;
    const std::uint8_t* map_ = nullptr;
    std::size_t map_size_ = 0;
};

} // namespace kiv
