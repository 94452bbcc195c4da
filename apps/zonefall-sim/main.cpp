#include <cstdio>

int main() {
    std::fprintf(stderr, "zonefall-sim: the simulator is not built yet\n");
    return 1;
}
