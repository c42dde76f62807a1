#pragma once
// The cold-load child of the planner's row benchmarks: -1 when this process
// is not one, else its exit code.
int todoRowsBenchChild();
