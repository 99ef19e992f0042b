// Zip entry benchmark: archives of 500 and of 5,000 small entries, every entry opened once and
// read through the archive manager, in one run; each the best of three. Opens find entries
// through the archive's directory index, so the larger archive should cost about ten times the
// smaller (linear). With the argument "walk", the same opens done by walking the directory on
// every open (the former lookup) are measured as well; they grow with the square of the count
// (about a minute for the larger archive, three times).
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
    std::filesystem::remove_all(root);
    return 0;
}
