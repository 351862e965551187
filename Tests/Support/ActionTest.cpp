/*
 * Loads the module before the host fixture takes its string baseline, then calls actions by export
 * name, turning a missing export into a test failure.
 */
#include "Support/ActionTest.h"

void ActionTest::SetUp() {
  ASSERT_TRUE(module::Load());
  HostTest::SetUp();
}

HRESULT ActionTest::Run(const std::string& action) {
  kvsuite::ExportedAction entry = module::Action(action);
  if (entry == nullptr) {
    ADD_FAILURE() << action << " is not exported";
    return E_FAIL;
  }
  return entry(host.object());
}

void FreshModuleTest::SetUp() {
  module::Unload();
  ActionTest::SetUp();
}

void FreshModuleTest::TearDown() {
  module::Unload();
  ActionTest::TearDown();
}
