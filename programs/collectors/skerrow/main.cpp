#include <cstdio>

int main() {
    std::puts("skerrow: the poller is not assembled yet; it will poll each configured source.");
    return 0;
}
