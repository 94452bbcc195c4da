#include "scenes/TuningFiles.h"

#include <fmt/format.h>

#include "account/TitleDataDefaults.h"
#include "platform/backend/BackendDataFiles.h"
#include "platform/engine/EngineSettings.h"
#include "scenes/CharacterSettings.h"
#include "scenes/CheckedDataFile.h"
#include "scenes/ItemsSettings.h"
#include "scenes/MatchScreensSettings.h"
#include "scenes/MatchSettings.h"
#include "scenes/WeaponsSettings.h"

namespace {
template <DataDescribed T>
TuningFiles::File Entry(std::string name) {
    return {name, [name] { DataFile::Load<T>(name); }, [] { return DataSchema<T>::Instance().Fields(); }};
}

// A file whose struct also checks itself beyond its fields.
template <SelfChecked T>
TuningFiles::File CheckedEntry(std::string name) {
    return {name, [name] { CheckedDataFile::Load<T>(name); }, [] { return DataSchema<T>::Instance().Fields(); }};
}

// A table cell: a bar would end the cell early.
std::string Cell(const std::string& text) {
    std::string cell;
    for (char c : text) {
        if (c == '|') cell += '\\';
        cell += c;
    }
    return cell;
}
}  // namespace

const std::vector<TuningFiles::File>& TuningFiles::All() {
    static const std::vector<File> files = {
        Entry<EngineSettings>("engine.json"),
        Entry<CharacterSettings>("character.json"),
        Entry<MatchSettings>("match.json"),
        // Checked beyond its fields: every kind once, with the category the kind expects.
        {"items.json", [] { ItemsSettings::Load("items.json"); }, [] { return DataSchema<ItemsSettings>::Instance().Fields(); }},
        // Checked beyond its fields: every weapon kind once, spread bounds in order, ammunition kinds.
        CheckedEntry<WeaponsSettings>(WeaponsSettings::FILE),
        // Checked beyond its fields: unique names, parents before children, every layer present.
        {"match_screens.json", [] { MatchScreensSettings::Load("match_screens.json"); },
         [] { return DataSchema<MatchScreensSettings>::Instance().Fields(); }},
        Entry<TitleDataDefaults>("account/title_data_defaults.json"),
        Entry<BackendCatalogueFile>("backend/catalogue.json"),
        Entry<BackendRulesFile>("backend/rules.json"),
        Entry<BackendTitleDataFile>("backend/title_data.json"),
    };
    return files;
}

const TuningFiles::File* TuningFiles::Find(const std::string& name) {
    for (const File& file : All())
        if (file.Name == name) return &file;
    return nullptr;
}

std::string TuningFiles::Listing() {
    std::string text =
        "# Tuning values\n\n"
        "Every field of every data file under data/, with the value it takes when the file leaves it out, "
        "the values it may take and what it is for. A value outside its range stops the game at start-up "
        "with a message naming the file and the field. Written by `zonefall --print-tuning`.\n";
    for (const File& file : All()) {
        text += fmt::format("\n## data/{}\n\n| field | default | range | what it is for |\n|---|---|---|---|\n", file.Name);
        for (const DataFieldInfo& field : file.Fields())
            text += fmt::format("| {} | {} | {} | {} |\n", Cell(field.Path), Cell(field.Default), Cell(field.Range), Cell(field.Help));
    }
    return text;
}
