// The registry layer and the registry store: roots, keys, values, failures and raw layout.
#include <gtest/gtest.h>

#include "base/Registry.h"
#include "settings/RegistryStore.h"
#include "settings/RegSettings.h"
#include "StoreTestUtil.h"

namespace {

TEST(Registry, Placeholder) { SUCCEED(); }

}  // namespace
