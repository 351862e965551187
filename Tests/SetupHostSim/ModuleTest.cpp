// The loader: the module next to the program by path, its actions by plain
// name, what it exports, and a clear reason when something cannot be loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "setuphostsim/Actions.h"
#include "setuphostsim/Module.h"

namespace {

TEST(Module, LoadsTheModuleAndFindsActionsByPlainName) {
  sim::Module module;
  std::string error;
  ASSERT_TRUE(module.Load(sim::Module::NextToProgram(), &error)) << error;
  EXPECT_TRUE(module.loaded());
  for (const sim::ActionRow& action : sim::Actions()) EXPECT_NE(module.Find(action.name), nullptr) << action.name;
  // The decorated stdcall name and a name of the module's C++ code are not exports.
  for (const char* other : {"InitSummary@4", "_InitSummary@4", "initsummary", "DllMain@12", "Nothing"}) {
    EXPECT_EQ(module.Find(other), nullptr) << other;
  }
  module.Unload();
  EXPECT_FALSE(module.loaded());
  EXPECT_EQ(module.Find("InitSummary"), nullptr);
}

TEST(Module, ReadsTheExportedFunctions) {
  sim::Module module;
  std::string error;
  std::vector<std::string> names;
  EXPECT_FALSE(module.ExportNames(&names, &error));
  EXPECT_EQ(error, "no module is loaded");

  ASSERT_TRUE(module.Load(sim::Module::NextToProgram(), &error)) << error;
  ASSERT_TRUE(module.ExportNames(&names, &error)) << error;
  const std::set<std::string> exported(names.begin(), names.end());
  EXPECT_EQ(exported.size(), names.size()) << "a name is read twice";
  for (const sim::ActionRow& action : sim::Actions()) EXPECT_EQ(exported.count(action.name), 1u) << action.name;
#if !defined(_WIN32)
  // The native module also exports its string table (data) and C++ template
  // code (weak, mangled): neither is an action.
  EXPECT_NE(module.Find("kModuleResources"), nullptr);
  EXPECT_EQ(exported.count("kModuleResources"), 0u);
  for (const std::string& name : names) EXPECT_NE(name.compare(0, 2, "_Z"), 0) << name;
#endif
}

TEST(Module, SaysWhyAModuleCannotBeLoaded) {
  sim::Module module;
  std::string error;
  EXPECT_FALSE(module.Load(sim::Module::NextToProgram("KVSuiteExt-missing"), &error));
  EXPECT_FALSE(module.loaded());
#if defined(_WIN32)
  EXPECT_EQ(error, "no such module");
#else
  EXPECT_NE(error.find("KVSuiteExt-missing"), std::string::npos) << error;
#endif
  EXPECT_FALSE(module.Load("not \xFF UTF-8", &error));
#if defined(_WIN32)
  EXPECT_EQ(error, "the path is not well-formed UTF-8");
#endif
}

TEST(Module, LoadingAgainReplacesTheModuleHeld) {
  sim::Module module;
  std::string error;
  ASSERT_TRUE(module.Load(sim::Module::NextToProgram(), &error)) << error;
  EXPECT_FALSE(module.Load(sim::Module::NextToProgram("KVSuiteExt-missing"), &error));
  EXPECT_FALSE(module.loaded()) << "a failed load leaves nothing behind";
  EXPECT_EQ(module.Find("InitSummary"), nullptr);
}

}  // namespace
