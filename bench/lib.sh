# Sourced by the benchmarks that run the real program, from the tree's top folder: the programs
# they build for themselves, each into the folder given.

# bench/xprobe, the one process that watches the X server for every measurement.
build_xprobe() {
    cc -O2 -Wall -Wextra -Wpedantic -Werror -o "$1/xprobe" bench/xprobe.c \
        $(pkg-config --cflags --libs xcb xcb-xtest xcb-damage)
}

# The two floors: a bare Qt window with a tray icon, and a plain Qt program with the same content.
build_floors() {
    local floor
    for floor in minimal reference; do
        g++ -O2 -fPIC -std=c++20 "bench/$floor/main.cpp" -o "$1/$floor" \
            $(pkg-config --cflags --libs Qt6Widgets)
    done
}
