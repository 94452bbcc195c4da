/*
 * Keeps each client's preferences in a typed in-memory map and moves them to and from a JSON file.
 * Getters, setters and Save go through Loaded(), which reads the file on first use; setters and
 * deletions change memory only. A file whose content can't be accepted is renamed out of the way
 * and the store starts empty. Save turns the map back into JSON and hands the text to
 * WriteReplacing, which swaps the finished file in with a rename.
 */
#include "platform/prefs/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"

namespace {

using Value = std::variant<int, float, std::string>;

// Loaded means a read was attempted, not that it succeeded. The transparent comparator lets a
// string_view be looked up without building a string. SaveInterruption is untouched by loading, so
// it survives Reload.
struct PrefsState {
    bool Loaded = false;
    std::map<std::string, Value, std::less<>> Values;
    std::function<void()> SaveInterruption;
};

PerClient<PrefsState> prefs;

// Preferences are a handful of settings; anything this big is not our file.
constexpr std::uintmax_t MAX_FILE_BYTES = 4 * 1024 * 1024;

// Closes a file descriptor however the scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Lets the caller see a close error, which the destructor drops. fd_ is cleared first, so the
    // descriptor is not closed a second time even when this close fails.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A write may take only part of the data: if 6 of 10 bytes go out, the loop continues at offset 6
// with 4 left. A call interrupted by a signal is repeated; another error ends it with errno still
// set for the caller.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The values of a parsed file, or why the file is not a preference file.
std::variant<std::map<std::string, Value, std::less<>>, std::string> ReadValues(const nlohmann::json& json) {
    // All or nothing: one unacceptable value rejects the whole file, and the string alternative
    // carries the reason. An empty object is valid and gives an empty map.
    if (!json.is_object()) return std::string("the top level is not an object");
    std::map<std::string, Value, std::less<>> values;
    for (const auto& [key, value] : json.items()) {
        // Tested before is_number_integer, which is also true for unsigned numbers; reading a huge
        // one as int64_t could wrap to a value that passes the range check. 3000000000 is refused
        // here.
        if (value.is_number_unsigned()) {
            auto u = value.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) return "\"" + key + "\" is too large for an int";
            values.emplace(key, static_cast<int>(u));
        } else if (value.is_number_integer()) {
            auto i = value.get<int64_t>();
            if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
                return "\"" + key + "\" is too large for an int";
            values.emplace(key, static_cast<int>(i));
        } else if (value.is_number_float()) {
            double d = value.get<double>();
            // Checked while still a double, because converting an out-of-range double to float is
            // undefined; 1e39 is refused.
            if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
                return "\"" + key + "\" is too large for a float";
            values.emplace(key, static_cast<float>(d));
        } else if (value.is_string()) {
            values.emplace(key, value.get<std::string>());
        } else {
            return "\"" + key + "\" holds " + std::string(value.type_name()) + ", not an int, float or string";
        }
    }
    return values;
}

// The rename replaces an earlier set-aside file, so only the latest is kept. If it fails, the file
// stays where it is and the next successful Save replaces it.
void SetAside(const std::filesystem::path& path, const std::string& reason) {
    std::filesystem::path corrupt = path.parent_path() / Prefs::CORRUPT_FILE_NAME;
    std::error_code error;
    std::filesystem::rename(path, corrupt, error);
    if (error)
        Log::Warning("Prefs::Load - {} is unreadable ({}) and could not be moved aside ({}); defaults are used", path.string(),
                     reason, error.message());
    else
        Log::Warning("Prefs::Load - {} is unreadable ({}); it was moved to {} and defaults are used", path.string(), reason,
                     corrupt.string());
}

void Load(PrefsState& state) {
    // Set before anything can fail, so a bad or missing file is tried once and not again on each
    // access. The early returns below all leave Values empty.
    state.Loaded = true;
    state.Values.clear();
    if (ClientContext::Current().DataDir().empty()) return;
    std::filesystem::path path = Prefs::FilePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return;
    auto size = std::filesystem::file_size(path, error);
    if (error) {
        Log::Warning("Prefs::Load - {} cannot be read ({}); defaults are used", path.string(), error.message());
        return;
    }
    // Checked before reading, so an oversized file is never pulled into memory.
    if (size > MAX_FILE_BYTES) {
        SetAside(path, "it is " + std::to_string(size) + " bytes long");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // A file that can't be read is left in place, unlike one with bad content. An empty file
    // passes this test, because the failed insertion marks only text, and is then set aside as a
    // parse error.
    if (!in || in.bad()) {
        Log::Warning("Prefs::Load - {} cannot be read; defaults are used", path.string());
        return;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& parseError) {  // also a number beyond a double's range
        // The parser's text starts with its own tag ("[json.exception.parse_error.101] "), of no use here.
        std::string reason = parseError.what();
        size_t tagEnd = reason.find("] ");
        SetAside(path, tagEnd == std::string::npos ? reason : reason.substr(tagEnd + 2));
        return;
    }
    auto values = ReadValues(json);
    if (auto* problem = std::get_if<std::string>(&values)) {
        SetAside(path, *problem);
        return;
    }
    state.Values = std::move(std::get<0>(values));
}

// The gate to the current client's store: code that reads or changes values comes through here, so
// it never works on a map that has yet to be loaded.
PrefsState& Loaded() {
    PrefsState& state = *prefs;
    if (!state.Loaded) Load(state);
    return state;
}

// The pointer leads into the map: it survives changes to other keys, but not removal of this key,
// DeleteAll or a reload.
const Value* Find(std::string_view key) {
    auto& values = Loaded().Values;
    auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

// Replaces the value together with its type, so SetInt on a key that held a string leaves an int.
// A key string is built only for a new entry.
void Set(std::string_view key, Value value) {
    auto& values = Loaded().Values;
    auto found = values.find(key);
    if (found == values.end())
        values.emplace(std::string(key), std::move(value));
    else
        found->second = std::move(value);
}

// The double nearest to the float's shortest decimal form, so the file reads
// 0.1 rather than 0.10000000149011612 and still reads back as the same float.
double ShortestDouble(float value) {
    std::string text = fmt::format("{}", value);
    double result = static_cast<double>(value);
    // On a parse failure from_chars leaves result alone, so the plainly widened value set above is
    // the fallback.
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

// Writes `text` to `path` through a temporary file renamed over it.
bool WriteReplacing(const std::filesystem::path& path, const std::string& text, const std::function<void()>& interruption) {
    // In the same folder as the target, so the rename stays on one file system and replaces the
    // old file in a single step.
    std::filesystem::path temporary = path.parent_path() / Prefs::TEMPORARY_FILE_NAME;
    auto fail = [&](const char* step) {
        // Saved first, because logging and removing the file may change errno.
        int code = errno;
        Log::Error("Prefs::Save - could not {} {}: {}", step, temporary.string(), std::strerror(code));
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    };
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.Get() < 0) return fail("create");
    size_t half = text.size() / 2;
    if (!WriteAll(file.Get(), text.data(), half)) return fail("write");
    // If this throws, the destructor closes the descriptor and the half-written temporary file
    // stays behind; the old file is untouched, and the next save truncates the leftover when it
    // opens it.
    if (interruption) interruption();
    if (!WriteAll(file.Get(), text.data() + half, text.size() - half)) return fail("write");
    // Must come before the rename; otherwise a power loss could leave the new name on disk with
    // incomplete data.
    if (::fsync(file.Get()) != 0) return fail("flush");
    if (!file.Close()) return fail("close");
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("rename");
    // The rename itself reaches the disk with the folder's entry.
    FileDescriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Best effort: the new file is already in place, so a failure here does not make the save
    // fail.
    if (folder.Get() >= 0) ::fsync(folder.Get());
    return true;
}

}  // namespace

// With an empty data folder this is a bare relative name, which is why Load and Save test the
// folder first.
std::filesystem::path Prefs::FilePath() { return ClientContext::Current().DataDir() / FILE_NAME; }

int Prefs::GetInt(std::string_view key, int defaultValue) {
    const Value* value = Find(key);
    if (!value) return defaultValue;
    if (auto* i = std::get_if<int>(value)) return *i;
    if (auto* f = std::get_if<float>(value)) {
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The range test is done in
        // double, which holds both int limits exactly while float does not; a stored 3e9 gives the
        // default.
        double rounded = std::round(static_cast<double>(*f));
        if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max()) return defaultValue;
        return static_cast<int>(rounded);
    }
    return defaultValue;
}

void Prefs::SetInt(std::string_view key, int value) { Set(key, value); }

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    const Value* value = Find(key);
    if (!value) return defaultValue;
    if (auto* f = std::get_if<float>(value)) return *f;
    // Above 2^24 not every int has a float: 16777217 reads as 16777216.
    if (auto* i = std::get_if<int>(value)) return static_cast<float>(*i);
    return defaultValue;
}

void Prefs::SetFloat(std::string_view key, float value) {
    // Thrown before Set, so the old value stays.
    if (!std::isfinite(value)) throw std::invalid_argument("Prefs::SetFloat - the value must be a finite number");
    Set(key, value);
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    const Value* value = Find(key);
    // A missing key and a value of another type both fall through to the default.
    if (auto* s = value ? std::get_if<std::string>(value) : nullptr) return *s;
    return std::string(defaultValue);
}

void Prefs::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }

// True whatever the stored type, so a getter of another type may still return its default.
bool Prefs::HasKey(std::string_view key) { return Find(key) != nullptr; }

void Prefs::DeleteKey(std::string_view key) {
    auto& values = Loaded().Values;
    auto found = values.find(key);
    if (found != values.end()) values.erase(found);
}

// Loads first so that the store counts as loaded; otherwise the next access would read the old
// values back from the file.
void Prefs::DeleteAll() { Loaded().Values.clear(); }

bool Prefs::Save() {
    // Loading first means that a save made before any other access writes back the file's values
    // instead of an empty set.
    PrefsState& state = Loaded();
    const std::filesystem::path& folder = ClientContext::Current().DataDir();
    if (folder.empty()) {
        Log::Error("Prefs::Save - the client has no data folder");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        Log::Error("Prefs::Save - could not create {}: {}", folder.string(), error.message());
        return false;
    }
    // Starts as an object so that an empty store is written as {} and not null, which ReadValues
    // would refuse.
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : state.Values) {
        if (auto* f = std::get_if<float>(&value))
            json[key] = ShortestDouble(*f);
        else
            std::visit([&json, &name = key](const auto& v) { json[name] = v; }, value);
    }
    // A string that is not valid UTF-8 (a player's text) is written with replacement characters.
    std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return WriteReplacing(FilePath(), text, state.SaveInterruption);
}

void Prefs::Reload() {
    // Taken directly, since Loaded() could read the file just before Load reads it again.
    PrefsState& state = *prefs;
    state.Loaded = false;
    Load(state);
}

void Prefs::SetSaveInterruptionForTests(std::function<void()> hook) { prefs->SaveInterruption = std::move(hook); }
