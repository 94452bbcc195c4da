/*
 * Keeps the data folder and the list of tuning structs in step, in both directions, and checks
 * that the generated listing describes them. The set of names found on disk is compared with the
 * names in TuningFiles, so both must use the same form: relative to the data root, with forward
 * slashes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/engine/DataFile.h"
#include "scenes/TuningFiles.h"

namespace {
// Every .json under the data root, as names relative to it.
std::set<std::string> ShippedDataFiles() {
    std::set<std::string> names;
    const std::filesystem::path root = DataFile::Root();
    // The walk goes into subfolders, and generic_string gives forward slashes on every platform,
    // so a nested file reads like "folder/name.json".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            names.insert(std::filesystem::relative(entry.path(), root).generic_string());
    return names;
}

TEST(TuningFiles, EveryShippedDataFileHasAStructAndLoads) {
    std::set<std::string> shipped = ShippedDataFiles();
    ASSERT_FALSE(shipped.empty()) << "no data files under " << DataFile::Root();
    for (const std::string& name : shipped) {
        const TuningFiles::File* file = TuningFiles::Find(name);
        if (!file) {
            // Records a failure and goes on, so one run reports all the files that lack a struct
            // or do not load.
            ADD_FAILURE() << "data/" << name << " is read by no struct listed in TuningFiles";
            continue;
        }
        try {
            file->Load();
        } catch (const DataError& error) {
            ADD_FAILURE() << error.what();
        }
    }
    for (const TuningFiles::File& file : TuningFiles::All())
        EXPECT_TRUE(shipped.count(file.Name)) << "data/" << file.Name << " is listed but not shipped";
}

TEST(TuningFiles, TheListingNamesEveryFileAndEveryFieldWithItsHelp) {
    std::string listing = TuningFiles::Listing();
    for (const TuningFiles::File& file : TuningFiles::All()) {
        // The heading is matched up to its line break, so a longer name with the same beginning
        // does not count.
        EXPECT_NE(listing.find("## data/" + file.Name + "\n"), std::string::npos) << file.Name;
        for (const DataFieldInfo& field : file.Fields()) {
            EXPECT_FALSE(field.Help.empty()) << file.Name << ": " << field.Path;
            EXPECT_NE(listing.find("| " + field.Path + " |"), std::string::npos) << file.Name << ": " << field.Path;
        }
    }
    // One full row is pinned with its path, default and range, which the loop above does not
    // check.
    EXPECT_NE(listing.find("| phases.Zone3Transition | 35.0 | 0..3600 |"), std::string::npos)
        << "the phase durations are one table keyed by phase";
}
}  // namespace
