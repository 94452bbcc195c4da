/*
 * Drives the Prefs store against real files in a temporary folder and checks stored types,
 * conversions, separation of clients, corrupt files and interrupted saves. Prefs calls act on the
 * client that the innermost ClientContext::Scope makes current, so a test builds a client, opens a
 * scope and only then touches Prefs. Setters and deletes change memory, Save writes the file, and
 * Reload replaces memory with what the file holds. Tests therefore pair Save with Reload to prove
 * a round trip, and plant or read files directly to check what lies on disk.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/prefs/Prefs.h"
#include "support/TestClient.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so results can be compared exactly. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An ofstream does not create folders, so the parents are made first. The stream is a temporary
// that closes at the end of its statement, so the text is written out before the caller goes on.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A client whose data folder is a fresh folder under the test's temporary folder.
class PrefsTest : public testing::Test {
protected:
    // The folder name serves both as a client option and as the path below root_, so clients given
    // different names get different files.
    std::unique_ptr<ClientContext> MakeClient(int id, const std::string& folder) {
        return std::make_unique<ClientContext>(ClientContext::Options{id, folder, 1, root_.Path() / folder});
    }
    fs::path FileOf(const std::string& folder) { return root_.Path() / folder / Prefs::FILE_NAME; }

    TempFolder root_{"zonefall-prefs"};
};

TEST_F(PrefsTest, EveryTypeSurvivesSaveAndReload) {
    auto client = MakeClient(0, "deep/nested/client");  // the folder does not exist yet
    // Locals are destroyed in reverse order, so the scope ends before its client goes away. Keep
    // the client declared first.
    ClientContext::Scope scope(*client);
    Prefs::SetInt("kills", 42);
    Prefs::SetInt("lowest", INT_MIN);
    Prefs::SetFloat("sensitivity", 0.1f);
    Prefs::SetFloat("whole", 3.0f);
    // The smallest positive normal float, which comes back equal only if the text in the file
    // keeps enough digits.
    Prefs::SetFloat("tiny", 1.17549435e-38f);
    Prefs::SetString("nickname", "Zoë \"the\" \\ 🎯");
    Prefs::SetString("empty", "");
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();

    EXPECT_EQ(Prefs::GetInt("kills"), 42);
    EXPECT_EQ(Prefs::GetInt("lowest"), INT_MIN);
    EXPECT_EQ(Prefs::GetFloat("sensitivity"), 0.1f);
    EXPECT_EQ(Prefs::GetFloat("tiny"), 1.17549435e-38f);
    EXPECT_EQ(Prefs::GetString("nickname"), "Zoë \"the\" \\ 🎯");
    EXPECT_TRUE(Prefs::HasKey("empty"));
    // The default "x" tells a stored empty string from a missing key.
    EXPECT_EQ(Prefs::GetString("empty", "x"), "");

    // The file keeps each value's type: an int stays an int, a whole float a float.
    auto json = nlohmann::json::parse(ReadFile(FileOf("deep/nested/client")));
    EXPECT_TRUE(json["kills"].is_number_integer());
    EXPECT_TRUE(json["whole"].is_number_float());
    EXPECT_TRUE(json["nickname"].is_string());
    // Widened to double, 0.1f is 0.10000000149011612. Reading "0.1" here shows that the short
    // float text was written, not the widened value.
    EXPECT_EQ(json["sensitivity"].dump(), "0.1");
}

TEST_F(PrefsTest, NothingReachesTheFileWithoutSave) {
    auto client = MakeClient(0, "a");
    ClientContext::Scope scope(*client);
    Prefs::SetInt("volume", 7);
    EXPECT_FALSE(fs::exists(FileOf("a")));
    ASSERT_TRUE(Prefs::Save());

    Prefs::SetInt("volume", 8);
    Prefs::SetString("unsaved", "x");
    Prefs::Reload();
    // Memory held 8 before the reload, so 7 can only come from the file.
    EXPECT_EQ(Prefs::GetInt("volume"), 7);
    EXPECT_FALSE(Prefs::HasKey("unsaved"));

    // Deletes are held in memory just like sets: without a Save, the reload brings the key back.
    Prefs::DeleteKey("volume");
    EXPECT_FALSE(Prefs::HasKey("volume"));
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("volume"), 7);

    Prefs::DeleteAll();
    EXPECT_EQ(Prefs::GetInt("volume", -1), -1);
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("volume"), 7);

    Prefs::DeleteAll();
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("volume"));
}

TEST_F(PrefsTest, AKeyReadAsAnotherTypeConvertsNumbersOnly) {
    auto client = MakeClient(0, "a");
    ClientContext::Scope scope(*client);
    Prefs::SetInt("int", 7);
    Prefs::SetFloat("float", 2.6f);
    Prefs::SetFloat("negative", -2.5f);
    Prefs::SetFloat("huge", 1e20f);
    Prefs::SetString("text", "12");
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();

    EXPECT_EQ(Prefs::GetFloat("int"), 7.0f);
    // Floats round to the nearest int, with halves going away from zero: 2.6 gives 3 and -2.5
    // gives -3, where truncation would give 2 and -2.
    EXPECT_EQ(Prefs::GetInt("float"), 3);
    EXPECT_EQ(Prefs::GetInt("negative"), -3);
    EXPECT_EQ(Prefs::GetInt("huge", -1), -1);  // does not fit an int
    // Text is not parsed as a number, even when it looks like one, so "12" yields the default.
    EXPECT_EQ(Prefs::GetInt("text", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("text", -1), -1);
    EXPECT_EQ(Prefs::GetString("int", "none"), "none");
    EXPECT_EQ(Prefs::GetString("missing", "none"), "none");
    // Writing another type replaces the value and its type.
    Prefs::SetString("int", "seven");
    EXPECT_EQ(Prefs::GetInt("int", -1), -1);
    EXPECT_EQ(Prefs::GetString("int"), "seven");
}

// JSON has no notation for NaN or infinity, and nlohmann writes them as null, which a later load
// would treat as corrupt (see the NullValue case). The setter throws before it touches the stored
// value, so 1.5 remains.
TEST_F(PrefsTest, AFloatJsonCannotHoldIsRefused) {
    auto client = MakeClient(0, "a");
    ClientContext::Scope scope(*client);
    Prefs::SetFloat("sensitivity", 1.5f);
    EXPECT_THROW(Prefs::SetFloat("sensitivity", std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(Prefs::SetFloat("sensitivity", std::numeric_limits<float>::infinity()), std::invalid_argument);
    EXPECT_EQ(Prefs::GetFloat("sensitivity"), 1.5f);
}

TEST_F(PrefsTest, TwoClientsKeepSeparateStores) {
    auto a = MakeClient(1, "a");
    auto b = MakeClient(2, "b");
    {
        ClientContext::Scope scope(*a);
        Prefs::SetInt("volume", 1);
        Prefs::SetString("device", "device-a");
        ASSERT_TRUE(Prefs::Save());
    }
    {
        ClientContext::Scope scope(*b);
        EXPECT_FALSE(Prefs::HasKey("volume"));
        Prefs::SetInt("volume", 2);
        ASSERT_TRUE(Prefs::Save());
    }
    {
        ClientContext::Scope scope(*a);
        // Read before any reload, so this checks that the values in memory are kept apart too, not
        // just the files.
        EXPECT_EQ(Prefs::GetInt("volume"), 1);
        Prefs::Reload();
        EXPECT_EQ(Prefs::GetInt("volume"), 1);
    }
    {
        ClientContext::Scope scope(*b);
        Prefs::Reload();
        EXPECT_EQ(Prefs::GetInt("volume"), 2);
        EXPECT_FALSE(Prefs::HasKey("device"));
    }
    EXPECT_EQ(nlohmann::json::parse(ReadFile(FileOf("a")))["volume"], 1);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(FileOf("b")))["volume"], 2);
}

// Case becomes part of the test's name, so it must be unique and hold only characters that
// GoogleTest accepts there. Text is a C string and ends at its first zero byte.
struct CorruptFile {
    const char* Case;
    const char* Text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CorruptFile. Failures then show the case name.
void PrintTo(const CorruptFile& corrupt, std::ostream* out) { *out << corrupt.Case; }

class PrefsCorruptFile : public PrefsTest, public testing::WithParamInterface<CorruptFile> {};

TEST_P(PrefsCorruptFile, IsSetAsideAndDefaultsAreUsed) {
    const CorruptFile& corrupt = GetParam();
    WriteFile(FileOf("a"), corrupt.Text);
    // An older set-aside file is already in the way, so the store has to replace it.
    WriteFile(root_.Path() / "a" / Prefs::CORRUPT_FILE_NAME, "an older corrupt file");
    auto client = MakeClient(0, "a");
    ClientContext::Scope scope(*client);
    LogCapture log;

    // Truncated and BoolValue contain "volume": 3, yet the default 5 is expected: one bad part
    // rejects the whole file, and no value is salvaged.
    EXPECT_EQ(Prefs::GetInt("volume", 5), 5);
    EXPECT_FALSE(Prefs::HasKey("volume"));
    EXPECT_FALSE(fs::exists(FileOf("a")));
    EXPECT_EQ(ReadFile(root_.Path() / "a" / Prefs::CORRUPT_FILE_NAME), corrupt.Text);
    // Two reads came before this, but the file is loaded and reported once. The assertion also
    // guards the index below.
    ASSERT_EQ(log.Find("Prefs::Load - ").size(), 1u);
    EXPECT_EQ(log.Find("Prefs::Load - ")[0].Severity, Log::Level::Warning);

    // The store works on as a fresh one.
    Prefs::SetInt("volume", 3);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("volume"), 3);
}

// The texts fail at different stages: some do not parse, some parse to something other than an
// object, and some hold a value of an unsupported type or size. 4294967296 exceeds the int maximum
// of 2147483647, and 1e300 fits a double but not a float. 55e555555 overflows even a double, which
// nlohmann reports as out_of_range, not parse_error. The "\x7f" literal is split because the E
// after it would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Prefs, PrefsCorruptFile,
    testing::Values(CorruptFile{"Garbage", "\x7f" "ELF\x01\x02 not json at all"}, CorruptFile{"Empty", ""},
                    CorruptFile{"Truncated", R"({"volume": 3, "nickname": "Zo)"},
                    CorruptFile{"InvalidUtf8", "{\"nickname\": \"\xff\xfe\"}"}, CorruptFile{"TopLevelArray", "[1, 2, 3]"},
                    CorruptFile{"TopLevelNumber", "42"}, CorruptFile{"NestedObject", R"({"volume": {"value": 3}})"},
                    CorruptFile{"BoolValue", R"({"volume": 3, "muted": true})"},
                    CorruptFile{"NullValue", R"({"volume": null})"},
                    CorruptFile{"IntTooLarge", R"({"volume": 4294967296})"},
                    CorruptFile{"FloatTooLarge", R"({"volume": 1e300})"},
                    CorruptFile{"NumberBeyondDouble", R"({"volume": 55e555555})"}),
    [](const testing::TestParamInfo<CorruptFile>& info) { return std::string(info.param.Case); });

TEST_F(PrefsTest, AnInterruptedSaveLeavesTheOldFileWholeAndReadable) {
    auto client = MakeClient(0, "a");
    ClientContext::Scope scope(*client);
    Prefs::SetInt("volume", 1);
    Prefs::SetString("nickname", "before");
    ASSERT_TRUE(Prefs::Save());
    const std::string saved = ReadFile(FileOf("a"));

    Prefs::SetInt("volume", 2);
    // The new content is much longer than the old, so a partly overwritten file could not equal
    // the saved copy.
    Prefs::SetString("nickname", std::string(200, 'x'));
    // The hook runs inside Save, once the temporary file has content and before the real file is
    // replaced, as the checks below confirm.
    Prefs::SetSaveInterruptionForTests([] { throw std::runtime_error("power cut"); });
    EXPECT_THROW(Prefs::Save(), std::runtime_error);
    Prefs::SetSaveInterruptionForTests(nullptr);

    const fs::path temporary = root_.Path() / "a" / Prefs::TEMPORARY_FILE_NAME;
    ASSERT_TRUE(fs::exists(temporary));
    EXPECT_GT(fs::file_size(temporary), 0u);
    EXPECT_EQ(ReadFile(FileOf("a")), saved);

    LogCapture log;
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("volume"), 1);
    EXPECT_EQ(Prefs::GetString("nickname"), "before");
    // The old file is intact, so the reload must neither warn nor set anything aside.
    EXPECT_FALSE(log.Contains("Prefs::Load"));
    EXPECT_FALSE(fs::exists(root_.Path() / "a" / Prefs::CORRUPT_FILE_NAME));

    // The next save goes through over the half-written leftover.
    Prefs::SetInt("volume", 3);
    ASSERT_TRUE(Prefs::Save());
    EXPECT_FALSE(fs::exists(temporary));
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("volume"), 3);
}

TEST_F(PrefsTest, ALeftoverTemporaryFileIsIgnoredOnLoad) {
    WriteFile(FileOf("a"), R"({"volume": 4})");
    // The leftover holds another value and is cut short, so 4 shows that it was neither preferred
    // nor merged.
    WriteFile(root_.Path() / "a" / Prefs::TEMPORARY_FILE_NAME, R"({"volume": 9, "nick)");
    auto client = MakeClient(0, "a");
    ClientContext::Scope scope(*client);
    EXPECT_EQ(Prefs::GetInt("volume"), 4);
}

TEST_F(PrefsTest, ASaveThatCannotWriteReportsAndKeepsTheValues) {
    // The data folder's place is taken by a file, so the folder cannot be made.
    WriteFile(root_.Path() / "blocked", "a file, not a folder");
    auto client = MakeClient(0, "blocked/client");
    ClientContext::Scope scope(*client);
    LogCapture log;
    Prefs::SetInt("volume", 6);
    // A failed write is reported by the return value and the log, not by an exception, and the
    // values in memory stay usable.
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(log.Contains("Prefs::Save - "));
    EXPECT_EQ(Prefs::GetInt("volume"), 6);

    // An empty path means no data folder. The inner scope takes over from the outer one for the
    // rest of the test.
    ClientContext noFolder({1, "no-folder", 1, {}});
    ClientContext::Scope inner(noFolder);
    Prefs::SetInt("volume", 6);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(log.Contains("Prefs::Save - the client has no data folder"));
}

}  // namespace
