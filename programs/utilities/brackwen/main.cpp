#include <cstdio>

int main() {
    std::puts("brackwen: the patcher is not assembled yet.");
    return 0;
}
