#pragma once
// The stepping animation driver lives with the motion layer (the gallery and
// the benchmarks step time too); tests know it by this name.

#include "toolkit/stepping_driver.h"

namespace tovra::test {
using ::SteppingAnimationDriver;
}  // namespace tovra::test
