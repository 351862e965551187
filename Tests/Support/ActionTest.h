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
