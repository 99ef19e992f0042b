// Archive formats and the resolution of paths through archives standing for folders.
#include "foundation/io/archive_formats.h"

#include "foundation/io/file_buf.h"
#include "foundation/io/zip_file.h"
#include "foundation/io/zip_file_buf.h"
#include "platform/files.h"

#include <algorithm>
#include <string>

namespace orvel::io {

// ---- ArcFormat ----
ArcFormat::ArcFormat(const char* const* extensions, uint32_t count)
    : extensions_(extensions), count_(count)
{
    // This call constructs the manager if it does not exist yet, so a format with static storage
    // is destroyed before the manager and can still remove itself. Only the pointer is stored
    // here, as the derived part is not constructed yet.
    ArcFormatsManager::instance().add_(this);
}

ArcFormat::~ArcFormat()
{
    ArcFormatsManager::instance().remove_(this);
}

// ---- ZipFormat ----
namespace {
const char* const zip_extensions[] = {"zip"};
}

ZipFormat::ZipFormat() : ArcFormat(zip_extensions, 1) {}

std::unique_ptr<BasicFileBuf> ZipFormat::open(const char* archive, const char* entry)
{
    auto        file = std::make_unique<ZipFile>();
    // ZipFile takes archive and entry as one path joined by "?", such as "data.zip?maps/a.txt".
    std::string path = std::string(archive) + "?" + entry;
    if (!file->open(path.c_str(), mode_in | mode_binary)) return nullptr;
    return std::make_unique<ZipFileBuf>(std::move(file));
}

bool ZipFormat::exists(const char* archive, const char* entry)
{
    // Opens the entry and drops the buffer at once, so a check costs as much as an open.
    return open(archive, entry) != nullptr;
}

// ---- ArcFormatsManager predicates ----
bool ArcFormatsManager::Exists::test(ArcFormat& format, const char* archive, const char* entry)
{
    return format.exists(archive, entry);
}

ArcFormatsManager::Open::Open() = default;
ArcFormatsManager::Open::~Open() = default;

bool ArcFormatsManager::Open::test(ArcFormat& format, const char* archive, const char* entry)
{
    // Each candidate replaces the previous result, and a failed one leaves null. As find stops at
    // the first success, take then hands over that candidate's buffer.
    buffer_ = format.open(archive, entry);
    return buffer_ != nullptr;
}

std::unique_ptr<BasicFileBuf> ArcFormatsManager::Open::take()
{
    return std::move(buffer_);
}

// ---- ArcFormatsManager ----
ArcFormatsManager& ArcFormatsManager::instance()
{
    static ArcFormatsManager manager;
    return manager;
}

void ArcFormatsManager::add_(ArcFormat* format)
{
    formats_.push_back(format);
}

void ArcFormatsManager::remove_(ArcFormat* format)
{
    formats_.erase(std::remove(formats_.begin(), formats_.end(), format), formats_.end());
}

// Candidates split the path at a separator of its folder part: the archive is the text before
// it, the entry the text after it. A separator at position 0 never splits (no archive name).
ArcFormat* ArcFormatsManager::find(std::string_view path, Predicate& predicate)
{
    // The last component is never tried as an archive, and a path without separators has no
    // candidates.
    size_t folder_end = path.find_last_of("\\/");
    if (folder_end == std::string_view::npos) return nullptr;
    // Formats form the outer loop, so an earlier format matching an outer folder wins over a later
    // one matching an inner folder.
    for (ArcFormat* format : formats_) {
        for (uint32_t i = 0; i < format->count(); ++i) {
            // For "a/b/c.txt" and zip the candidates are "a/b" and "a/b.zip" with entry "c.txt",
            // then "a" and "a.zip" with entry "b/c.txt". The test for 0 comes first, which keeps p
            // - 1 from wrapping around.
            for (size_t p = folder_end; p != 0 && p != std::string_view::npos;
                 p = path.find_last_of("\\/", p - 1)) {
                std::string archive(path.substr(0, p));
                std::string entry(path.substr(p + 1));
                if (predicate.test(*format, archive.c_str(), entry.c_str())) return format;
                archive += '.';
                archive += format->extensions()[i];
                if (predicate.test(*format, archive.c_str(), entry.c_str())) return format;
            }
        }
    }
    return nullptr;
}

bool ArcFormatsManager::exists(const char* path)
{
    // The file system takes precedence; archives are searched only for a path it does not have.
    if (platform::path_exists(path)) return true;
    Exists predicate;
    return path && find(path, predicate) != nullptr;
}

std::unique_ptr<BasicFileBuf> ArcFormatsManager::open(const char* path)
{
    // find takes a string_view, which cannot be built from a null pointer.
    if (!path) path = "";
    auto file = std::make_unique<FileBuf>(path, mode_in | mode_binary);
    if (file->is_open()) return file;
    Open predicate;
    if (find(path, predicate)) return predicate.take();
    // The closed buffer is returned instead of null, so the caller can still read the file's own
    // error.
    return file;
}

}  // namespace orvel::io
