/*
 * Reads the data file on the first call and keeps the result.
 */
#include "account/TitleDataDefaults.h"

const TitleDataDefaults& TitleDataDefaults::Loaded() {
    static const TitleDataDefaults defaults = DataFile::Load<TitleDataDefaults>("account/title_data_defaults.json");
    return defaults;
}
