/*
 * Reads JSON from below one root folder and turns problems in the data into a DataError that names
 * the file and, where known, the place. ReadJson checks the name, loads the text and hands it to
 * ParseJson; the DataRead functions then check a value's type before the DataField rules, with a
 * DataLocation saying where they are. Misuse of the schema itself, such as a count on a string,
 * throws std::logic_error instead. The root is shared by the whole process and guarded by a mutex.
 */
#include "platform/engine/DataFile.h"

#include <fstream>
#include <mutex>
#include <sstream>

namespace {
std::mutex rootMutex;
std::filesystem::path dataRoot = ZF_DATA_DIR;

// Counts UTF-8 characters; the JSON parser has already refused invalid UTF-8.
size_t CharacterCount(const std::string& text) {
    size_t count = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so "é", stored as C3 A9,
    // counts once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string Quoted(const std::vector<std::string>& values) {
    std::string list;
    for (const auto& value : values) {
        if (!list.empty()) list += ", ";
        // dump() adds the quotes and escapes, and throws on text that is not valid UTF-8, so
        // allowed values must be valid.
        list += nlohmann::json(value).dump();
    }
    return list;
}

// A relative path that stays inside the data root.
bool IsInsideRoot(const std::filesystem::path& name) {
    // The root name test catches Windows paths such as "C:units.json", which are not absolute yet
    // would replace the data root when joined to it.
    if (name.empty() || name.is_absolute() || name.has_root_name()) return false;
    // Whole path parts are compared: "a..b.json" passes, while "x/../y.json" is refused even
    // though it would end up inside.
    for (const auto& part : name)
        if (part == "..") return false;
    return true;
}
}  // namespace

// Works on a copy, so one parent location can serve all its children. Field("units"), Element(2)
// and Field("hp") in turn give "units[2].hp"; the first name gets no leading dot.
DataLocation DataLocation::Field(std::string_view name) const {
    DataLocation child(*this);
    if (!child.path_.empty()) child.path_ += '.';
    child.path_ += name;
    return child;
}

DataLocation DataLocation::Element(size_t index) const {
    DataLocation child(*this);
    child.path_ += fmt::format("[{}]", index);
    return child;
}

// Must always throw: FailHere and FailType go straight on to their second message after calling
// it, and the checks below use the value as valid once they are past it.
void DataLocation::Fail(const std::string& text) const { throw DataError(fmt::format("{}: {}", file_, text)); }

void DataLocation::FailHere(const std::string& problem) const {
    if (path_.empty()) Fail(problem);
    Fail(fmt::format("{} {}", path_, problem));
}

void DataLocation::FailType(std::string_view expected, const nlohmann::json& value) const {
    std::string problem = fmt::format("expected {}, got {}", expected, DataValueText(value));
    if (path_.empty()) Fail(problem);
    Fail(fmt::format("{}: {}", path_, problem));
}

void DataLocation::FailRange(const nlohmann::json& value, const std::string& low, const std::string& high) const {
    Fail(fmt::format("{} = {} is outside {}..{}", path_.empty() ? "value" : path_, DataValueText(value), low, high));
}

std::string DataValueText(const nlohmann::json& value) {
    constexpr size_t MAX_SHOWN = 60;
    // Replacing invalid UTF-8 keeps dump() from throwing its own exception while an error message
    // is being built.
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > MAX_SHOWN) text = text.substr(0, MAX_SHOWN) + "...";
    return text;
}

DataField& DataField::Required() {
    required_ = true;
    return *this;
}

DataField& DataField::OneOf(std::vector<std::string> allowed) {
    if (kind_ != Kind::String && kind_ != Kind::StringList)
        throw std::logic_error(fmt::format("DataSchema - {}: OneOf applies to strings only", name_));
    // An empty allowed_ means that any string will do, so an empty list here would lift the
    // restriction instead of refusing everything.
    if (allowed.empty()) throw std::logic_error(fmt::format("DataSchema - {}: OneOf needs at least one value", name_));
    allowed_ = std::move(allowed);
    return *this;
}

DataField& DataField::MaxLength(size_t characters) {
    if (kind_ != Kind::String && kind_ != Kind::StringList)
        throw std::logic_error(fmt::format("DataSchema - {}: MaxLength applies to strings only", name_));
    maxLength_ = characters;
    return *this;
}

DataField& DataField::Count(size_t min, size_t max) {
    if (kind_ != Kind::List && kind_ != Kind::StringList && kind_ != Kind::StructList)
        throw std::logic_error(fmt::format("DataSchema - {}: Count applies to lists only", name_));
    // Both ends are included, so equal values demand an exact count.
    if (min > max) throw std::logic_error(fmt::format("DataSchema - {}: the count {}..{} is empty", name_, min, max));
    minCount_ = min;
    maxCount_ = max;
    return *this;
}

std::string DataField::RulesText() const {
    std::vector<std::string> parts;
    if (required_) parts.emplace_back("required");
    if (!allowed_.empty()) parts.push_back("one of " + Quoted(allowed_));
    // The largest size_t stands for no limit and is left out of the text. A required list with
    // Count(1, 4) reads "required; 1..4 elements"; without an upper limit it reads "at least 1
    // elements".
    if (maxLength_ != std::numeric_limits<size_t>::max()) parts.push_back(fmt::format("at most {} characters", maxLength_));
    if (minCount_ != 0 || maxCount_ != std::numeric_limits<size_t>::max())
        parts.push_back(maxCount_ == std::numeric_limits<size_t>::max() ? fmt::format("at least {} elements", minCount_)
                                                                         : fmt::format("{}..{} elements", minCount_, maxCount_));
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

void DataField::CheckString(const std::string& value, const DataLocation& at) const {
    if (!allowed_.empty()) {
        bool found = false;
        for (const auto& allowed : allowed_) found = found || allowed == value;
        if (!found) at.Fail(fmt::format("{} = {} is not one of {}", at.Path(), DataValueText(value), Quoted(allowed_)));
    }
    size_t length = CharacterCount(value);
    if (length > maxLength_)
        at.Fail(fmt::format("{} is {} characters long, at most {} allowed", at.Path(), length, maxLength_));
}

void DataField::CheckCount(size_t count, const DataLocation& at) const {
    if (count < minCount_ || count > maxCount_) {
        std::string expected = maxCount_ == std::numeric_limits<size_t>::max() ? fmt::format("at least {}", minCount_)
                                                                                : fmt::format("{}..{}", minCount_, maxCount_);
        at.Fail(fmt::format("{} has {} elements, expected {}", at.Path(), count, expected));
    }
}

bool DataRead::Bool(const nlohmann::json& value, const DataLocation& at) {
    // Nothing is converted: 1 and "true" are refused. Testing first also keeps get() from throwing
    // the library's own exception, which would not name the file or the place.
    if (!value.is_boolean()) at.FailType("true or false", value);
    return value.get<bool>();
}

std::string DataRead::String(const nlohmann::json& value, const DataLocation& at, const DataField& rules) {
    if (!value.is_string()) at.FailType("a string", value);
    std::string text = value.get<std::string>();
    rules.CheckString(text, at);
    return text;
}

Vector3 DataRead::Vector(const nlohmann::json& value, const DataLocation& at, float low, float high) {
    // The size is checked before indexing because reading past the end of a const JSON array is
    // undefined. The three numbers share one range, and a bad one is reported by its own index, as
    // in "pos[1]".
    if (!value.is_array() || value.size() != 3) at.FailType("an array of 3 numbers", value);
    return Vector3(Floating<float>(value[0], at.Element(0), low, high), Floating<float>(value[1], at.Element(1), low, high),
                   Floating<float>(value[2], at.Element(2), low, high));
}

// Checks the array and its length only; the elements are left to the caller.
void DataRead::List(const nlohmann::json& value, const DataLocation& at, const DataField& rules) {
    if (!value.is_array()) at.FailType("an array", value);
    rules.CheckCount(value.size(), at);
}

void DataFile::SetRoot(std::filesystem::path root) {
    std::lock_guard lock(rootMutex);
    dataRoot = std::move(root);
}

std::filesystem::path DataFile::Root() {
    std::lock_guard lock(rootMutex);
    // Returns a copy, made under the lock, so a later SetRoot cannot change a path the caller is
    // using.
    return dataRoot;
}

std::string DataFile::ShownName(std::string_view name) {
    std::filesystem::path root = Root();
    // A root with a trailing slash has an empty filename, so its parent is asked instead:
    // "/srv/data/" and "/srv/data" both show "units.json" as "data/units.json".
    std::filesystem::path folder = root.filename().empty() ? root.parent_path().filename() : root.filename();
    return folder.generic_string() + "/" + std::string(name);
}

nlohmann::json DataFile::ReadJson(std::string_view name) {
    if (!IsInsideRoot(std::filesystem::path(name)))
        throw DataError(fmt::format("{}: not a path inside the data folder", name));
    std::string shown = ShownName(name);
    std::filesystem::path path = Root() / std::filesystem::path(name);
    std::error_code error;
    // With an error_code these calls return false instead of throwing, so a failed lookup also
    // ends as a DataError.
    if (!std::filesystem::exists(path, error)) throw DataError(fmt::format("{}: not found (looked for {})", shown, path.string()));
    if (!std::filesystem::is_regular_file(path, error)) throw DataError(fmt::format("{}: not a file", shown));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError(fmt::format("{}: cannot be opened", shown));
    std::ostringstream text;
    // An empty file leaves the text empty, and ParseJson then refuses it as malformed.
    text << in.rdbuf();
    if (in.bad()) throw DataError(fmt::format("{}: cannot be read", shown));
    return ParseJson(shown, text.str());
}

nlohmann::json DataFile::ParseJson(std::string_view shownName, std::string_view text) {
    try {
        // The last two arguments turn exceptions on, which the handler below relies on, and let
        // the files contain comments.
        return nlohmann::json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const nlohmann::json::exception& error) {
        // The parser's text reads "[json.exception...] parse error at line 4, column 2: <detail>"; a number
        // beyond a double's range gives "[json.exception...] number overflow parsing '<text>'", with no position.
        std::string what = error.what();
        std::string position = "position unknown";
        size_t tagEnd = what.find("] ");
        // The fallback when no position is found: the message without its bracketed tag.
        std::string detail = tagEnd == std::string::npos ? what : what.substr(tagEnd + 2);
        size_t at = what.find("at line ");
        size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
        if (colon != std::string::npos) {
            position = what.substr(at + 3, colon - at - 3);
            detail = what.substr(colon + 2);
        }
        throw DataError(fmt::format("{}: malformed JSON ({}): {}", shownName, position, detail));
    }
}
