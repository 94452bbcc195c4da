/*
 * Checks that JSON text loads into plain structs by way of the fields each struct lists in its
 * static Describe. Loading starts from the struct's initializers, overwrites what the file names,
 * and checks ranges, lengths and kinds on the way. Trouble in the file surfaces as a DataError
 * naming file and field, while a mistake in a description is a std::logic_error. The same schema
 * also yields a flat listing of fields. Tests on disk swap the data root, which is shared state,
 * and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/DataFile.h"
#include "platform/engine/EngineSettings.h"
#include "support/TestClient.h"

namespace {

// A nested struct with its own description. Used inside Arsenal, its fields get the outer name as
// a prefix, as in falloff.start.
struct Falloff {
    float Start = 20;
    float End = 80;
    static void Describe(DataSchema<Falloff>& s) {
        s.Field("start", &Falloff::Start, 0, 500, "metres where falloff starts");
        s.Field("end", &Falloff::End, 0, 1000, "metres where falloff ends");
    }
};

// Covers each kind of field a list element may hold. The initializers double as defaults for
// fields the file leaves out, so they have to satisfy the ranges and rules in Describe.
struct Weapon {
    std::string Name;
    std::string Slot = "primary";
    int Damage = 20;
    bool Automatic = false;
    Vector3 MuzzleOffset{0, 0.1f, 0.5f};
    std::vector<float> RecoilPattern;
    std::vector<std::string> Tags;
    static void Describe(DataSchema<Weapon>& s) {
        // Required applies to each element: a second weapon without a name is reported as
        // weapons[1].name even if the first has one.
        s.Field("name", &Weapon::Name, "the name").Required().MaxLength(12);
        s.Field("slot", &Weapon::Slot, "the slot").OneOf({"primary", "secondary", "melee"});
        s.Field("damage", &Weapon::Damage, 0, 300, "the damage");
        s.Field("automatic", &Weapon::Automatic, "fires while the trigger is held");
        // The limits hold for each component separately, so [0, 1, 3] is refused at
        // muzzleOffset[2].
        s.Field("muzzleOffset", &Weapon::MuzzleOffset, -2, 2, "metres from the hand to the muzzle");
        // The range 0..10 limits each element, while Count limits how many there are. Five valid
        // numbers still fail.
        s.Field("recoilPattern", &Weapon::RecoilPattern, 0, 10, "degrees of kick per shot").Count(0, 4);
        s.Field("tags", &Weapon::Tags, "the tags");
    }
};

// The top of the tree that most tests load. No field is required here, so an empty object is valid
// input.
struct Arsenal {
    int Version = 1;
    double DropChance = 0.25;
    Falloff DefaultFalloff;
    std::vector<Weapon> Weapons;
    static void Describe(DataSchema<Arsenal>& s) {
        s.Field("version", &Arsenal::Version, 1, 9, "the version");
        s.Field("dropChance", &Arsenal::DropChance, 0, 1, "share of crates that hold a weapon");
        // Nested structs and lists of them take no range here, since their own Describe supplies
        // the limits.
        s.Field("falloff", &Arsenal::DefaultFalloff, "damage falloff by distance");
        s.Field("weapons", &Arsenal::Weapons, "the weapons");
    }
};

// Three good weapons before the one a case puts at index 3.
std::string WithFourthWeapon(const std::string& weapon) {
    // The three leading weapons make the expected index 3, so a message that reported the first
    // element or none would not match.
    return R"({"weapons": [{"name": "ak"}, {"name": "m4"}, {"name": "knife", "slot": "melee"}, )" + weapon + "]}";
}

// One row of the rejection table: the text to load and the message it must produce. Case also
// becomes the test's name, so it has to be unique and made of letters and digits.
struct BadInput {
    const char* Case;
    std::string Text;
    std::string Message;  // the whole message, or its start when it ends in "..."
};

// GoogleTest finds this by argument type and prints the case name in place of the raw struct.
void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.Case; }

class DataFileRejects : public testing::TestWithParam<BadInput> {};

TEST_P(DataFileRejects, WithAMessageNamingFileAndField) {
    const BadInput& bad = GetParam();
    // Only a DataError is caught, so any other exception escapes and fails the test.
    try {
        DataFile::LoadFromString<Arsenal>("data/weapons.json", bad.Text);
        FAIL() << "accepted: " << bad.Text;
    } catch (const DataError& error) {
        std::string message = error.what();
        // The trailing dots cut the comparison short where the JSON parser's own wording follows.
        // Both sides are trimmed to the expected length less the three dots.
        if (bad.Message.ends_with("..."))
            EXPECT_EQ(message.substr(0, bad.Message.size() - 3), bad.Message.substr(0, bad.Message.size() - 3));
        else
            EXPECT_EQ(message, bad.Message);
    }
}

// Follows the order of the calls in Weapon::Describe, as the message lists known fields in that
// order. Adding, renaming or moving a field there means changing this too.
const std::string KNOWN_WEAPON_FIELDS = "name, slot, damage, automatic, muzzleOffset, recoilPattern, tags";

// Some rows guard conversions. 18446744073709551615 would turn into -1 as a signed 64-bit integer,
// and 1e300 fits a double but not a float, so the range must be tested before narrowing. 55e555555
// overflows even a double, so the parser itself refuses it and gives no position. In the truncated
// text the 12 characters are used up, which puts the error at column 13.
INSTANTIATE_TEST_SUITE_P(
    DataFile, DataFileRejects,
    testing::Values(
        BadInput{"Malformed", "{\n  \"weapons\": [\n    {\"name\": \"ak\"}\n\n}",
                 "data/weapons.json: malformed JSON (line 5, column 1): syntax error while parsing array..."},
        BadInput{"Truncated", R"({"version": )", "data/weapons.json: malformed JSON (line 1, column 13): ..."},
        BadInput{"Empty", "", "data/weapons.json: malformed JSON (line 1, column 1): ..."},
        BadInput{"NotAnObject", "[1, 2]", "data/weapons.json: expected an object, got [1,2]"},
        BadInput{"AboveRange", WithFourthWeapon(R"({"name": "awm", "damage": 500})"),
                 "data/weapons.json: weapons[3].damage = 500 is outside 0..300"},
        BadInput{"BelowRange", WithFourthWeapon(R"({"name": "awm", "damage": -1})"),
                 "data/weapons.json: weapons[3].damage = -1 is outside 0..300"},
        BadInput{"BeyondInt64", R"({"version": 18446744073709551615})",
                 "data/weapons.json: version = 18446744073709551615 is outside 1..9"},
        BadInput{"HugeFloatForInt", R"({"version": 1e30})", "data/weapons.json: version = 1e+30 is outside 1..9"},
        BadInput{"FloatRangeOfDouble", R"({"dropChance": 1.5})", "data/weapons.json: dropChance = 1.5 is outside 0..1"},
        BadInput{"NumberBeyondDouble", R"({"dropChance": 55e555555})",
                 "data/weapons.json: malformed JSON (position unknown): number overflow parsing '55e555555'"},
        BadInput{"BeyondFloat", R"({"falloff": {"start": 1e300}})",
                 "data/weapons.json: falloff.start = 1e+300 is outside 0..500"},
        BadInput{"StringForInt", R"({"version": "fast"})", "data/weapons.json: version: expected an integer, got \"fast\""},
        BadInput{"FractionForInt", R"({"version": 2.5})", "data/weapons.json: version: expected an integer, got 2.5"},
        BadInput{"NullForNumber", R"({"dropChance": null})", "data/weapons.json: dropChance: expected a number, got null"},
        BadInput{"NumberForBool", WithFourthWeapon(R"({"name": "awm", "automatic": 1})"),
                 "data/weapons.json: weapons[3].automatic: expected true or false, got 1"},
        BadInput{"UnknownField", R"({"weapons": [{"name": "ak", "damge": 30}]})",
                 "data/weapons.json: weapons[0].damge is not a known field (known: " + KNOWN_WEAPON_FIELDS + ")"},
        BadInput{"UnknownTopField", R"({"verison": 2})",
                 "data/weapons.json: verison is not a known field (known: version, dropChance, falloff, weapons)"},
        BadInput{"RequiredMissing", R"({"weapons": [{"name": "ak"}, {"damage": 30}]})",
                 "data/weapons.json: weapons[1].name is missing (it is required)"},
        BadInput{"BadElementInNestedArray", WithFourthWeapon(R"({"name": "awm", "recoilPattern": [1, "x"]})"),
                 "data/weapons.json: weapons[3].recoilPattern[1]: expected a number, got \"x\""},
        BadInput{"ElementOutOfRange", WithFourthWeapon(R"({"name": "awm", "recoilPattern": [1, 11]})"),
                 "data/weapons.json: weapons[3].recoilPattern[1] = 11 is outside 0..10"},
        BadInput{"TooManyElements", WithFourthWeapon(R"({"name": "awm", "recoilPattern": [1, 2, 3, 4, 5]})"),
                 "data/weapons.json: weapons[3].recoilPattern has 5 elements, expected 0..4"},
        BadInput{"ObjectForList", R"({"weapons": {"name": "ak"}})",
                 "data/weapons.json: weapons: expected an array, got {\"name\":\"ak\"}"},
        BadInput{"NumberForNestedStruct", R"({"weapons": [7]})", "data/weapons.json: weapons[0]: expected an object, got 7"},
        BadInput{"NotOneOfTheValues", R"({"weapons": [{"name": "ak", "slot": "primery"}]})",
                 "data/weapons.json: weapons[0].slot = \"primery\" is not one of \"primary\", \"secondary\", \"melee\""},
        BadInput{"StringTooLong", R"({"weapons": [{"name": "kar98k-deluxe"}]})",
                 "data/weapons.json: weapons[0].name is 13 characters long, at most 12 allowed"},
        BadInput{"NumberForStringInList", R"({"weapons": [{"name": "ak", "tags": ["rifle", 3]}]})",
                 "data/weapons.json: weapons[0].tags[1]: expected a string, got 3"},
        BadInput{"VectorOfTwo", R"({"weapons": [{"name": "ak", "muzzleOffset": [0, 1]}]})",
                 "data/weapons.json: weapons[0].muzzleOffset: expected an array of 3 numbers, got [0,1]"},
        BadInput{"VectorComponentOutOfRange", R"({"weapons": [{"name": "ak", "muzzleOffset": [0, 1, 3]}]})",
                 "data/weapons.json: weapons[0].muzzleOffset[2] = 3 is outside -2..2"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.Case); });

TEST(DataFile, MissingFieldsTakeTheirDefaults) {
    // Gives just the required name, so every other value seen below has to come from an
    // initializer.
    auto arsenal = DataFile::LoadFromString<Arsenal>("data/weapons.json", R"({"weapons": [{"name": "ak"}]})");
    EXPECT_EQ(arsenal.Version, 1);
    EXPECT_DOUBLE_EQ(arsenal.DropChance, 0.25);
    EXPECT_FLOAT_EQ(arsenal.DefaultFalloff.Start, 20);
    EXPECT_FLOAT_EQ(arsenal.DefaultFalloff.End, 80);
    ASSERT_EQ(arsenal.Weapons.size(), 1u);
    const Weapon& ak = arsenal.Weapons[0];
    EXPECT_EQ(ak.Slot, "primary");
    EXPECT_EQ(ak.Damage, 20);
    EXPECT_FALSE(ak.Automatic);
    EXPECT_EQ(ak.MuzzleOffset, Vector3(0, 0.1f, 0.5f));
    EXPECT_TRUE(ak.RecoilPattern.empty());

    // A nested struct given in part keeps the defaults of the rest.
    auto partial = DataFile::LoadFromString<Arsenal>("data/weapons.json", R"({"falloff": {"end": 120}})");
    EXPECT_FLOAT_EQ(partial.DefaultFalloff.Start, 20);
    EXPECT_FLOAT_EQ(partial.DefaultFalloff.End, 120);
}

TEST(DataFile, NestedStructsAndListsLoadEveryValue) {
    // Several values sit exactly on a limit (damage 300 and 0, offsets -2 and 2, recoil 10, end
    // 1000, dropChance 1), so the ends of a range count as inside. The whole number 1 is also
    // accepted for a double.
    auto arsenal = DataFile::LoadFromString<Arsenal>("data/weapons.json", R"({
        // comments are allowed, for designers' notes
        "version": 3.0,
        "dropChance": 1,
        "falloff": {"start": 0.001, "end": 1000},
        "weapons": [
            {"name": "ak", "damage": 300, "automatic": true, "muzzleOffset": [-2, 0.25, 2],
             "recoilPattern": [0.5, 1, 10], "tags": ["rifle", "loud"]},
            {"name": "knife", "slot": "melee", "damage": 0}
        ]
    })");
    EXPECT_EQ(arsenal.Version, 3);  // an integral float is fine for an int
    EXPECT_DOUBLE_EQ(arsenal.DropChance, 1.0);
    EXPECT_FLOAT_EQ(arsenal.DefaultFalloff.Start, 0.001f);
    EXPECT_FLOAT_EQ(arsenal.DefaultFalloff.End, 1000);
    ASSERT_EQ(arsenal.Weapons.size(), 2u);
    const Weapon& ak = arsenal.Weapons[0];
    EXPECT_EQ(ak.Name, "ak");
    EXPECT_EQ(ak.Damage, 300);
    EXPECT_TRUE(ak.Automatic);
    EXPECT_EQ(ak.MuzzleOffset, Vector3(-2, 0.25f, 2));
    // Order and length must match the file exactly, as the list replaces the default instead of
    // adding to it.
    EXPECT_EQ(ak.RecoilPattern, (std::vector<float>{0.5f, 1, 10}));
    EXPECT_EQ(ak.Tags, (std::vector<std::string>{"rifle", "loud"}));
    EXPECT_EQ(arsenal.Weapons[1].Slot, "melee");
    EXPECT_EQ(arsenal.Weapons[1].Damage, 0);
}

// A float range that ends at 0.1f takes "0.1" from a file, though 0.1 < 0.1f as doubles.
struct Step {
    float Value = 0.1f;
    // The limits are floats, and neither 0.001f nor 0.1f equals the decimal number of the same
    // spelling once widened to double.
    static void Describe(DataSchema<Step>& s) { s.Field("value", &Step::Value, 0.001f, 0.1f, "the value"); }
};

TEST(DataFile, FloatRangeEndsAreInclusiveAsWritten) {
    EXPECT_FLOAT_EQ(DataFile::LoadFromString<Step>("step.json", R"({"value": 0.1})").Value, 0.1f);
    // The stricter of the two ends: 0.001f widens to about 0.00100000005, so a plain comparison of
    // doubles would call 0.001 too small.
    EXPECT_FLOAT_EQ(DataFile::LoadFromString<Step>("step.json", R"({"value": 0.001})").Value, 0.001f);
}

// The initializer 50 breaks the field's own range of 0..10, so a file that leaves count out would
// yield a value no file may state.
struct DefaultOutsideRange {
    int Count = 50;
    static void Describe(DataSchema<DefaultOutsideRange>& s) { s.Field("count", &DefaultOutsideRange::Count, 0, 10, "the count"); }
};
// Two fields under one name would leave it unclear which one a key in the file sets.
struct FieldTwice {
    int A = 0;
    static void Describe(DataSchema<FieldTwice>& s) {
        s.Field("a", &FieldTwice::A, 0, 1, "a flag");
        s.Field("a", &FieldTwice::A, 0, 1, "a flag");
    }
};
struct NoHelp {
    int A = 0;
    static void Describe(DataSchema<NoHelp>& s) { s.Field("a", &NoHelp::A, 0, 1, ""); }
};
// MaxLength is a rule for text, and the field is an integer.
struct RuleOnWrongKind {
    int A = 0;
    static void Describe(DataSchema<RuleOnWrongKind>& s) { s.Field("a", &RuleOnWrongKind::A, 0, 1, "a flag").MaxLength(3); }
};

// The input is a valid empty object, so whatever is thrown comes from the description and not from
// the data.
TEST(DataFile, MistakesInADescriptionAreProgrammingErrors) {
    EXPECT_THROW(DataFile::LoadFromString<DefaultOutsideRange>("x.json", "{}"), std::logic_error);
    EXPECT_THROW(DataFile::LoadFromString<FieldTwice>("x.json", "{}"), std::logic_error);
    EXPECT_THROW(DataFile::LoadFromString<RuleOnWrongKind>("x.json", "{}"), std::logic_error);
    EXPECT_THROW(DataFile::LoadFromString<NoHelp>("x.json", "{}"), std::logic_error) << "every field says what it is for";
    // ...and never pass for a problem with the file.
    try {
        // EXPECT_THROW also accepts types derived from std::logic_error, so it can't tell a
        // DataError apart if that is one. Handlers are tried in order, so DataError has to be
        // listed first.
        DataFile::LoadFromString<DefaultOutsideRange>("x.json", "{}");
    } catch (const DataError&) {
        FAIL() << "reported as a data error";
    } catch (const std::logic_error&) {
    }
}

// The listing is flat and in description order. A nested struct gets a row of its own followed by
// its fields, and fields of list elements appear once with [] in place of an index.
TEST(DataFile, TheListingGivesEveryFieldItsInitializerRangeAndHelp) {
    std::vector<DataFieldInfo> fields = DataSchema<Arsenal>::Instance().Fields();
    struct Row {
        const char* Path;
        const char* Default;
        const char* Range;
    };
    // Defaults are written as JSON, so text keeps its quotes and floats show a decimal point. The
    // float 0.1f must read 0.1, not the longer digits it has as a double. Nested structs, lists of
    // structs and the required name show no default.
    const Row expected[] = {
        {"version", "1", "1..9"},
        {"dropChance", "0.25", "0..1"},
        {"falloff", "", ""},
        {"falloff.start", "20.0", "0..500"},
        {"falloff.end", "80.0", "0..1000"},
        {"weapons", "", ""},
        {"weapons[].name", "", "text; required; at most 12 characters"},
        {"weapons[].slot", "\"primary\"", "text; one of \"primary\", \"secondary\", \"melee\""},
        {"weapons[].damage", "20", "0..300"},
        {"weapons[].automatic", "false", "true or false"},
        {"weapons[].muzzleOffset", "[0.0,0.1,0.5]", "3 numbers, each -2..2"},
        {"weapons[].recoilPattern", "[]", "each 0..10; 0..4 elements"},
        {"weapons[].tags", "[]", "texts"},
    };
    // Stops the test on a mismatch, because the loop uses the index of fields to read expected as
    // well.
    ASSERT_EQ(fields.size(), std::size(expected));
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].Path, expected[i].Path);
        EXPECT_EQ(fields[i].Default, expected[i].Default) << expected[i].Path;
        EXPECT_EQ(fields[i].Range, expected[i].Range) << expected[i].Path;
        EXPECT_FALSE(fields[i].Help.empty()) << expected[i].Path;
    }
    EXPECT_EQ(fields[0].Help, "the version");
}

// Seconds per stage, by stage name; a stage the file leaves out keeps its initializer.
struct Stages {
    // A fixed-size array filled from a JSON object: each key names a slot, and the position of a
    // name in NAMES is the slot's index. Names and values must therefore stay in the same order
    // and number.
    std::array<float, 3> Seconds{10, 20, 30};
    static std::string_view Name(size_t i) {
        static constexpr std::string_view NAMES[] = {"Warmup", "Fight", "Cooldown"};
        // There is no bounds check, so i has to be below 3. The returned view points at a string
        // literal and stays valid.
        return NAMES[i];
    }
    static void Describe(DataSchema<Stages>& s) { s.Field("seconds", &Stages::Seconds, &Stages::Name, 0, 100, "seconds per stage"); }
};

TEST(DataFile, AKeyedTableLoadsByNameAndKeepsTheDefaultsOfNamesLeftOut) {
    // Cooldown comes before Warmup in the text, so filling slots by position would give {5, 0,
    // 30}. The explicit 0 must count as a given value and not as a missing one.
    auto stages = DataFile::LoadFromString<Stages>("data/stages.json", R"({"seconds": {"Cooldown": 5, "Warmup": 0}})");
    EXPECT_EQ(stages.Seconds, (std::array<float, 3>{0, 20, 5}));
    EXPECT_EQ(DataFile::LoadFromString<Stages>("data/stages.json", "{}").Seconds, (std::array<float, 3>{10, 20, 30}));
    struct Bad {
        const char* Text;
        const char* Message;
    };
    // A misspelt key is refused instead of ignored, since otherwise Fight would silently keep its
    // 20. A plain array is refused too, even with the right number of values.
    for (const Bad& bad : {Bad{R"({"seconds": {"Fihgt": 1}})", "data/stages.json: seconds.Fihgt is not a known key"},
                           Bad{R"({"seconds": {"Fight": 101}})", "data/stages.json: seconds.Fight = 101 is outside 0..100"},
                           Bad{R"({"seconds": {"Fight": -1}})", "data/stages.json: seconds.Fight = -1 is outside 0..100"},
                           Bad{R"({"seconds": [1, 2, 3]})", "data/stages.json: seconds: expected an object, got [1,2,3]"}}) {
        try {
            DataFile::LoadFromString<Stages>("data/stages.json", bad.Text);
            // Records the failure and lets the loop go on to the remaining texts.
            ADD_FAILURE() << "accepted: " << bad.Text;
        } catch (const DataError& error) {
            EXPECT_EQ(std::string(error.what()), bad.Message);
        }
    }
    std::vector<DataFieldInfo> fields = DataSchema<Stages>::Instance().Fields();
    // One row for the table plus one per stage, which puts Fight, the second stage, at index 2.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[2].Path, "seconds.Fight");
    EXPECT_EQ(fields[2].Default, "20.0");
    EXPECT_EQ(fields[2].Range, "0..100");
}

// Loads from a data root of its own, named "data" like the real one.
class DataFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        // The root is shared by all loads in the process, so the old value has to be read before
        // SetRoot replaces it.
        savedRoot_ = DataFile::Root();
        // The folder's last name shows up in messages, which is why the tests can expect
        // data/weapons.json although the folder is temporary.
        root_ = folder_.Path() / "data";
        std::filesystem::create_directories(root_);
        DataFile::SetRoot(root_);
    }
    // GoogleTest calls this even when the test body failed. Without it, later tests such as the
    // one for engine.json would look in a temporary folder.
    void TearDown() override { DataFile::SetRoot(savedRoot_); }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next load. It creates no folders, so a subfolder in name has to exist already.
    void Write(const std::string& name, const std::string& text) { std::ofstream(root_ / name) << text; }

    TempFolder folder_;
    std::filesystem::path root_;
    std::filesystem::path savedRoot_;
};

// Turns a load into the text of its DataError, or a fixed phrase if it succeeds, so that tests can
// compare strings. Other exceptions pass through and fail the test.
std::string MessageOf(const std::function<void()>& load) {
    try {
        load();
    } catch (const DataError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(DataFileOnDisk, FileProblemsNameTheFile) {
    // Only the start is compared, leaving the rest of the message free to change.
    EXPECT_TRUE(MessageOf([] { DataFile::Load<Arsenal>("weapons.json"); }).starts_with("data/weapons.json: not found"));
    // A path that climbs out of the root is refused, and the message repeats it as given, without
    // the data/ prefix.
    EXPECT_EQ(MessageOf([] { DataFile::Load<Arsenal>("../weapons.json"); }),
              "../weapons.json: not a path inside the data folder");
    // Joining an absolute path to a folder with std::filesystem discards the folder, so such a
    // path has to be refused explicitly.
    EXPECT_EQ(MessageOf([] { DataFile::Load<Arsenal>("/etc/passwd"); }), "/etc/passwd: not a path inside the data folder");
    std::filesystem::create_directories(root_ / "maps");
    // The folder exists, so this must be told apart from a path that isn't found.
    EXPECT_EQ(MessageOf([] { DataFile::Load<Arsenal>("maps"); }), "data/maps: not a file");
    Write("weapons.json", R"({"version": 12})");
    // Errors in the contents carry the same data/ path as errors in finding the file.
    EXPECT_EQ(MessageOf([] { DataFile::Load<Arsenal>("weapons.json"); }), "data/weapons.json: version = 12 is outside 1..9");
}

TEST_F(DataFileOnDisk, LoadsFromTheRootAndSubfolders) {
    // Made first because Write can't create the file in a folder that doesn't exist.
    std::filesystem::create_directories(root_ / "items");
    Write("items/weapons.json", R"({"version": 4, "weapons": [{"name": "ak"}]})");
    auto arsenal = DataFile::Load<Arsenal>("items/weapons.json");
    EXPECT_EQ(arsenal.Version, 4);
    ASSERT_EQ(arsenal.Weapons.size(), 1u);
    EXPECT_EQ(arsenal.Weapons[0].Name, "ak");
}

// A plain TEST without the disk fixture, so it reads engine.json from the normal data root and
// depends on that root being found when the tests run.
TEST(EngineSettings, TheShippedFileLoadsWithTheRuntimeValues) {
    auto settings = DataFile::Load<EngineSettings>("engine.json");
    EXPECT_EQ(settings.FrameRate, 60);
    EXPECT_DOUBLE_EQ(settings.MaxDeltaTime, 0.333);
    // The file states what the struct defaults to, so code that never loads it agrees.
    EngineSettings defaults;
    // File and initializers have to be changed together, or code that loads the settings and code
    // that relies on the defaults would run with different values.
    EXPECT_EQ(defaults.FrameRate, settings.FrameRate);
    EXPECT_DOUBLE_EQ(defaults.MaxDeltaTime, settings.MaxDeltaTime);
}

}  // namespace
