// Archive formats that stand for folders, and the manager that resolves paths through them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace orvel::io {

class BasicFileBuf;
class ArcFormatsManager;

// An archive format recognised by its file-name extensions (without their point). Constructing a
// format registers it with the manager, after the formats already there; destroying it removes
// it.
class ArcFormat {
public:
    ArcFormat(const char* const* extensions, uint32_t count);
    virtual ~ArcFormat();
    ArcFormat(const ArcFormat&) = delete;
    ArcFormat& operator=(const ArcFormat&) = delete;

    virtual bool exists(const char* archive, const char* entry) = 0;
    // A buffer over the entry, open for reading; none when it cannot be had.
    virtual std::unique_ptr<BasicFileBuf> open(const char* archive, const char* entry) = 0;

    const char* const* extensions() const { return extensions_; }
    uint32_t           count() const { return count_; }

private:
    const char* const* extensions_;
    uint32_t           count_;
};

// Zip archives, the extension "zip". The program keeps one for its whole run.
class ZipFormat : public ArcFormat {
public:
    ZipFormat();

    bool                          exists(const char* archive, const char* entry) override;
    std::unique_ptr<BasicFileBuf> open(const char* archive, const char* entry) override;
};

// The process-wide list of formats (not owned), in registration order. A path that is missing
// from the file system is looked up in archives named like its folders, from the innermost
// folder outwards: for each folder, the archive named exactly like it, then the name with each
// extension of the format appended; the entry is the rest of the path, separators as written.
class ArcFormatsManager {
public:
    // A test applied to each candidate (format, archive, entry) until one succeeds.
    class Predicate {
    public:
        virtual ~Predicate() = default;
        virtual bool test(ArcFormat& format, const char* archive, const char* entry) = 0;
    };
    class Exists : public Predicate {
    public:
        bool test(ArcFormat& format, const char* archive, const char* entry) override;
    };
    // Keeps the buffer of the last candidate that opened.
    class Open : public Predicate {
    public:
        Open();
        ~Open() override;
        bool                          test(ArcFormat& format, const char* archive, const char* entry) override;
        std::unique_ptr<BasicFileBuf> take();

    private:
        std::unique_ptr<BasicFileBuf> buffer_;
    };

    static ArcFormatsManager& instance();

    // The first format for which the predicate succeeds on a candidate of the path, or none.
    ArcFormat* find(std::string_view path, Predicate& predicate);
    // A file or folder of the file system, or else an archive entry.
    bool exists(const char* path);
    // A new buffer: over the file when it opens, else over the first archive
    // entry found, else the closed file buffer, whose error_info tells why the file failed.
    std::unique_ptr<BasicFileBuf> open(const char* path);

    void add_(ArcFormat* format);
    void remove_(ArcFormat* format);

private:
    ArcFormatsManager() = default;

    std::vector<ArcFormat*> formats_;
};

}  // namespace orvel::io
