// A program that loses blocks on purpose: the sanitized build must report it. The leak checker
// scans the stack and registers at exit for anything that still points at a block, so one lost
// block can hide behind a stale copy of its address; many, lost in a frame that is gone by
// then, cannot all hide.
#include <cstddef>

int* volatile kept = nullptr;

[[gnu::noinline]] static void LoseBlocks() {
    for (std::size_t i = 0; i < 64; ++i) {
        kept = new int[4 + i];
        kept = nullptr;
    }
}

int main() {
    LoseBlocks();
    return 0;
}
