// The choice of reader by source format. The WordPerfect formats have no
// reader in this build yet; the driver says so plainly instead of reading
// such a document as something it is not.
#include "compiler/reader.hpp"

namespace kiv {

ReadSourceLine reader_for(SourceFormat format) {
    switch (format) {
    case SourceFormat::ascii: return read_ascii_line;
    case SourceFormat::wordstar4: return read_wordstar4_line;
    case SourceFormat::wordstar5: return read_wordstar5_line;
    case SourceFormat::wordperfect4:
    case SourceFormat::wordperfect5: return nullptr;
    }
    return nullptr;
}

} // namespace kiv
