#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The local preference store of the current client: ints, floats and strings
// by key, kept in memory and written to <client data folder>/prefs.json only
// by Save(). The file is read on first use.
//
// Reading a key as another type: an int read as a float converts, a float read
// as an int rounds to the nearest int (the default when it does not fit), and
// a string read as a number (or a number as a string) gives the default.
class Prefs {
public:
    static constexpr const char* FILE_NAME = "prefs.json";
    static constexpr const char* CORRUPT_FILE_NAME = "prefs.json.corrupt";
    static constexpr const char* TEMPORARY_FILE_NAME = "prefs.json.tmp";

    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float defaultValue = 0);
    // Throws std::invalid_argument for NaN or infinity, which JSON cannot hold.
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes every value to the file: a temporary file in the same folder,
    // flushed to disk, then renamed over the old one, so an interrupted write
    // leaves the old file whole. Creates the folder when missing. Returns
    // false (and logs) when the file cannot be written.
    static bool Save();

    // Forgets unsaved changes and reads the file again.
    static void Reload();

    static std::filesystem::path FilePath();

    // Tests only: runs after half of the temporary file has been written; a
    // hook that throws stands for the game dying in the middle of a save.
    static void SetSaveInterruptionForTests(std::function<void()> hook);
};
