#pragma once
// Helpers of the Administrator's window tests.

#include "tests/administrator/admin_test_support.h"
#include "tests/support/event_loop_wait.h"

namespace halvora::admin::test {

using halvora::test::WaitFor;

}  // namespace halvora::admin::test
