#!/bin/sh
# Builds the route finder with optimisation (the engine runs a few hundred
# thousand ticks a level) and prints the route table for levels FIRST..LAST.
#     sh tools/ringwave_routes/make-routes.sh [first last [beam]]
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${TMPDIR:-/tmp}/ringwave_routes
g++ -std=c++20 -O2 -fPIC -I"$root/src" $(pkg-config --cflags Qt6Core) \
    "$root/tools/ringwave_routes/main.cpp" "$root/src/games/ridezidaru/engine.cpp" \
    "$root/src/games/ridezidaru/levels.cpp" "$root/src/games/ridezidaru/levels_data.cpp" \
    "$root/src/games/ridezidaru/pond_model.cpp" "$root/src/games/game_random.cpp" \
    $(pkg-config --libs Qt6Core) -o "$out"
exec "$out" "$@"
