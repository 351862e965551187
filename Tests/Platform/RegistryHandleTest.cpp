// The native layer's registry handles: a closed handle is handed out again,
// so a second close of it must be refused, and keys open at once must have
// handles of their own.
#include <gtest/gtest.h>

#include <string>

#include "kvplatform/Control.h"
#include "kvplatform/Win32.h"

namespace {

const std::u16string kKey = u"Software\\Kelvorin\\RegistryHandleTest";

HKEY Open() {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kKey.c_str()), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  return key;
}

TEST(RegistryHandles, ASecondCloseIsRefusedAndKeysOpenAtOnceAreApart) {
  kvplatform::SetKey(kKey, kvplatform::KeyState::kPresent);
  const std::size_t before = kvplatform::OpenKeys();
  HKEY first = Open();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE) << "closed already";
  EXPECT_EQ(kvplatform::OpenKeys(), before);

  HKEY again = Open();  // may be the handle closed above: it is open now
  HKEY other = Open();
  EXPECT_NE(again, other);
  EXPECT_EQ(kvplatform::OpenKeys(), before + 2);
  EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(other), ERROR_INVALID_HANDLE);
  EXPECT_EQ(kvplatform::OpenKeys(), before);
  kvplatform::ClearRegistry();
}

}  // namespace
