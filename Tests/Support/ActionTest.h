// The fixture of every action test: the host fixture, with the module loaded
// as the SetupHost loads it and its actions called by their export names.
#pragma once

#include "Support/HostTest.h"
#include "Support/Module.h"

class ActionTest : public HostTest {
 protected:
  void SetUp() override;

  HRESULT Run(const std::string& action);
};

// An action test that starts from a freshly loaded module, whose two sample
// values are absent, and unloads it at the end: unloading frees what the
// module kept, and only then is the count of live strings back.
class FreshModuleTest : public ActionTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
