/*
 * Creates a uniquely named folder and deletes it with the object.
 */
#include "harness/TempFolder.h"

#include <atomic>
#include <unistd.h>

namespace {
// Separates folders within one process; the process id separates processes.
std::atomic<int> folderCounter{0};
}

TempFolder::TempFolder(const std::string& prefix) {
    path_ = std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(folderCounter++));
    // A reused process id could otherwise bring back old contents.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error-code overload reports failure without throwing from the destructor.
    std::filesystem::remove_all(path_, ignored);
}
