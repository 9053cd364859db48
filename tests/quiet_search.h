#pragma once
// Runs the normal search on the game position, untimed, to a depth limit,
// with whatever it prints swallowed.
#include <gtest/gtest.h>

#include "frontend/clock.h"
#include "search/driver.h"
#include "search/timecontrol.h"

inline void searchQuietly(int depthPlies) {
  timeState.baseTime = timeState.moveTime = 0;
  timeState.maxDepth = depthPlies;
  timeState.moveStartMs = readClockMs();
  testing::internal::CaptureStdout();
  runSearchNormal();
  testing::internal::GetCapturedStdout();
}
