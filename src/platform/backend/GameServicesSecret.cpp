/*
 * Takes the secret from the environment when set and not empty, else from the first line of the
 * stored file, else makes and stores a new one.
 */
#include "platform/backend/GameServicesSecret.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/backend/BackendCrypto.h"
#include "platform/engine/Log.h"

std::string GameServicesSecret::Load(const std::filesystem::path& folder) {
    if (const char* fromEnvironment = std::getenv(ENVIRONMENT_VARIABLE); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    std::filesystem::path file = folder / FILE_NAME;
    {
        std::ifstream in(file);
        std::string secret;
        // A line under 32 characters counts as no secret and is replaced.
        if (in && std::getline(in, secret) && secret.size() >= 32) return secret;
    }
    // A failure here surfaces when the file below cannot be opened.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string secret = BackendCrypto::RandomHex(32);
    // Renaming after the stream has closed keeps readers from finding a half-written secret.
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) throw std::runtime_error("GameServicesSecret::Load - cannot write " + temporary.string());
        out << secret << "\n";
    }
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
    std::filesystem::rename(temporary, file);
    Log::Info("GameServicesSecret::Load - made a new game-services secret in {}", folder.string());
    return secret;
}
