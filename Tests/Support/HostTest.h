// The fixtures of the tests: a fresh fake host, a computer with none of the
// products, and the checks that hold after every call whatever the module
// decided: no reference, host string or registry key left behind, and every
// receiving string handed to the host empty. HostTest serves the unit tests,
// which call the module's pieces linked into their own program; ActionTest
// (Support/ActionTest.h) the tests of the actions in the loaded module.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Support/ExpectedTexts.h"
#include "Support/FakeHost.h"
#include "Support/TestPlatform.h"
#include "Support/Text.h"

// The product keys, by the names the tests use.
enum class Product { kWorkstation, kKiosk, kServer, kAdminTools };
std::u16string ProductKey(Product product);
// The last part of a product key: what a registry open is recorded as.
std::string ProductName(Product product);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Install(Product product, testplatform::KeyState state = testplatform::KeyState::kPresent);
  // Registry opens are noted in `other`'s calls from now on.
  void Observe(FakeHost& other) { observed_ = &other; }

  FakeHost host;

 private:
  long liveAtStart_ = 0;
  FakeHost* observed_ = &host;
};

// Expected host calls, in the fake host's words.
HostCall Get(const std::string& name);
HostCall GetValue(const std::string& name);
HostCall Log(const std::string& line);
HostCall Set(const std::string& name, const std::string& value);
HostCall Warning(TextId message, TextId caption);  // in the run's language, style 48
HostCall Dialog(const std::string& name);
HostCall Probe(Product product);
// The sentence a probe logs when it finds its product.
std::string FoundSentence(Product product);

// Whether the module will find itself on Windows XP (NT 5.1).
bool RunsOnWindowsXp();

// Sets the checkbox, install state and action state properties of a feature;
// a null pointer leaves that property absent.
struct FeatureValues {
  const char* checkbox;
  const char* installState;
  const char* actionState;
};
void SetFeature(FakeHost& host, const std::string& id, const FeatureValues& values);
