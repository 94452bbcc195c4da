#pragma once

#include <filesystem>
#include <string>

// The secret that the game-services provider signs its server auth codes
// with and the backend checks them with. It is a setting, never a value in
// the code: the environment variable ZF_GAME_SERVICES_SECRET when set, else
// a random secret kept in a file of the given folder (made on first use,
// readable by its owner only), so that the embedded backend and the local
// provider of one installation share it.
class GameServicesSecret {
public:
    static constexpr const char* ENVIRONMENT_VARIABLE = "ZF_GAME_SERVICES_SECRET";
    static constexpr const char* FILE_NAME = "game_services.secret";

    static std::string Load(const std::filesystem::path& folder);
};
