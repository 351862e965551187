// The JSON Schema (draft 2020-12) of scenario files, made from the tables
// kvhost reads them with: the actions, the features and their properties, the
// products, the languages and the Windows versions. An editor that knows the
// schema completes each name and marks a misspelt key before the file is played.
#pragma once

#include "JsonText.h"

namespace kvhost {

// The file name the schema ships under, beside kvhost and in the repository.
constexpr const char* kScenarioSchemaFile = "scenario.schema.json";

Json ScenarioSchema();

}  // namespace kvhost
