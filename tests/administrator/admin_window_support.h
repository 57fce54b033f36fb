#pragma once
// Helpers of the Administrator's window tests.

#include "admin_test_support.h"
#include "event_loop_wait.h"

namespace halvora::admin::test {

using halvora::test::WaitFor;

}  // namespace halvora::admin::test
