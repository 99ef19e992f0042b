// Zip entry benchmark.
// 1. Archives of 500 and of 5,000 small entries, every entry opened once and read through the
//    archive manager, in one run; each the best of three. Opens find entries through the
//    archive's directory index, so the larger archive should cost about ten times the smaller
//    (linear). With the argument "walk", the same opens done by walking the directory on every
//    open (the former lookup) are measured as well; they grow with the square of the count
//    (about a minute for the larger archive, three times).
// 2. Archives whose directory header of one entry claims an extra field of 0x8000 bytes or more
//    (the archive library walks it in 4-byte steps whenever it reads that header): one entry
//    opened and read 100 times as a ZipFile, the first open (which reads the archive's
//    directory) apart from the mean of the others; as a reference, the mean of 10 opens through
//    the archive library alone, each reading the entry's header as opens did before.
// Run: build/run-i386 build/bench/zip_open [walk]
#include "foundation/io/archive_formats.h"
#include "foundation/io/file_buf.h"
#include "foundation/io/zip_file.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

using namespace orvel::io;

namespace {

std::string entry_name_(int i) { return "maps/Entry" + std::to_string(i) + ".dat"; }

bool write_archive_(const std::string& path, int count)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    for (int i = 0; i < count; ++i) {
        std::string  data = "entry " + std::to_string(i);
        zip_fileinfo info{};
        if (zipOpenNewFileInZip(zip, entry_name_(i).c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION) != ZIP_OK ||
            zipWriteInFileInZip(zip, data.data(), unsigned(data.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            zipClose(zip, nullptr);
            return false;
        }
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}

double seconds_(const std::function<bool()>& run)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (!run()) {
            std::fprintf(stderr, "zip_open: an entry did not open\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Every entry through the manager, as loaders open them: folder path, then archive.
bool open_all_(const std::string& folder, int count)
{
    char buffer[64];
    for (int i = 0; i < count; ++i) {
        std::string path = folder + "/" + entry_name_(i);
        auto        file = ArcFormatsManager::instance().open(path.c_str());
        if (!file->is_open() || file->sgetn(buffer, sizeof buffer) <= 0) return false;
    }
    return true;
}

// The former lookup: each open walks the directory in order with the entry-name rule.
bool walk_all_(const std::string& archive, int count)
{
    char name[zip_entry_name_capacity + 2];
    for (int i = 0; i < count; ++i) {
        std::string wanted = entry_name_(i);
        unzFile     zip = unzOpen(archive.c_str());
        bool        found = false;
        for (int r = unzGoToFirstFile(zip); r == UNZ_OK && !found; r = unzGoToNextFile(zip)) {
            unz_file_info64 info;
            unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            found = zip_entry_name_matches(name, info.size_filename, wanted.data(), wanted.size());
        }
        found = found && unzOpenCurrentFile(zip) == UNZ_OK;
        unzCloseCurrentFile(zip);
        unzClose(zip);
        if (!found) return false;
    }
    return true;
}

// An archive of three entries whose index-th directory header claims an extra field of the
// given length.
bool write_damaged_archive_(const std::string& path, int index, uint16_t extra_length)
{
    if (!write_archive_(path, 3)) return false;
    std::string bytes;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
        std::fclose(f);
    }
    size_t at = bytes.find("PK\x01\x02", 0, 4);
    for (int i = 0; i < index && at != std::string::npos; ++i) at = bytes.find("PK\x01\x02", at + 4, 4);
    if (at == std::string::npos) return false;
    bytes[at + 30] = char(extra_length & 0xFF);
    bytes[at + 31] = char(extra_length >> 8);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

bool open_entry_(const std::string& archive, int index)
{
    ZipFile file;
    char    buffer[64];
    return file.open((archive + "?" + entry_name_(index)).c_str(), mode_in | mode_binary) &&
           file.read(buffer, sizeof buffer) > 0;
}

// An open as the archive library alone does it: the archive, the entry's header at its place in
// the directory, the entry itself.
bool library_open_(const std::string& archive, const unz64_file_pos& position)
{
    char            buffer[64];
    unz_file_info64 info;
    unzFile         zip = unzOpen(archive.c_str());
    bool            read = zip && unzGoToFilePos64(zip, const_cast<unz64_file_pos*>(&position)) == UNZ_OK &&
                unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
                unzOpenCurrentFile(zip) == UNZ_OK && unzReadCurrentFile(zip, buffer, sizeof buffer) > 0;
    if (zip) {
        unzCloseCurrentFile(zip);
        unzClose(zip);
    }
    return read;
}

bool damaged_headers_(const std::string& root)
{
    struct Case {
        int      index;
        uint16_t extra_length;
    } cases[] = {{2, 0x8000}, {0, 0xFFFF}};
    for (const Case& c : cases) {
        std::string archive = root + "/damaged" + std::to_string(c.index) + ".zip";
        if (!write_damaged_archive_(archive, c.index, c.extra_length)) return false;
        auto   start = std::chrono::steady_clock::now();
        bool   opened = open_entry_(archive, c.index);
        double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) opened = opened && open_entry_(archive, c.index);
        double later = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 100;

        unz64_file_pos position{};
        unzFile        zip = unzOpen(archive.c_str());
        bool located = zip && unzLocateFile(zip, entry_name_(c.index).c_str(), 0) == UNZ_OK &&
                       unzGetFilePos64(zip, &position) == UNZ_OK;
        if (zip) unzClose(zip);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) located = located && library_open_(archive, position);
        double library = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 10;
        if (!opened || !located) {
            std::fprintf(stderr, "zip_open: the damaged-header entry %d did not open\n", c.index);
            return false;
        }
        std::printf("extra field 0x%04X on entry %d of 3: first open %8.4f s, later opens %8.5f s each; "
                    "archive library alone %8.4f s each (%.0fx)\n",
                    c.extra_length, c.index, first, later, library, library / later);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ZipFormat   zip_format;
    std::string root = "/tmp/orvel_zip_bench_" + std::to_string(::getpid());
    std::filesystem::create_directories(root);
    const int counts[] = {500, 5000};
    bool      walk = argc > 1 && std::string(argv[1]) == "walk";
    double    indexed[2], walked[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        std::string folder = root + "/pack" + std::to_string(counts[k]);
        if (!write_archive_(folder + ".zip", counts[k])) {
            std::fprintf(stderr, "zip_open: cannot write %s.zip\n", folder.c_str());
            return 1;
        }
        indexed[k] = seconds_([&] { return open_all_(folder, counts[k]); });
        std::printf("%5d entries: indexed %8.4f s (%6.1f us per open)", counts[k], indexed[k],
                    1e6 * indexed[k] / counts[k]);
        if (walk) {
            walked[k] = seconds_([&] { return walk_all_(folder + ".zip", counts[k]); });
            std::printf(", walk per open %8.4f s", walked[k]);
        }
        std::printf("\n");
    }
    std::printf("5000 / 500: indexed %.1fx (at most 15x expected)", indexed[1] / indexed[0]);
    if (walk) std::printf(", walk per open %.1fx", walked[1] / walked[0]);
    std::printf("\n");
    bool damaged = damaged_headers_(root);
    std::filesystem::remove_all(root);
    return damaged ? 0 : 1;
}
