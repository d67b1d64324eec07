#include "platform/KeyCodeMap.h"
#include "services/HotKeyShortcut.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace quillfern;

// The tables are built on first use, which may come from any thread at once; every thread must see
// them whole.
TEST(HotKeyTables, FirstUseFromManyThreadsAtOnce)
{
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::array<std::thread, 8> threads;
    for (auto& thread : threads) {
        thread = std::thread([&] {
            while (!go.load())
                std::this_thread::yield();
            if (HotKeyShortcut::reservedShortcuts().size() != 81)
                ++wrong;
            if (HotKeyShortcut::functionKeyNumbers().size() != 24) // F1 to F24
                ++wrong;
            if (HotKeyShortcut::issue(HotKeyShortcut{12, HotKeyShortcut::ctrlKey}) != HotKeyShortcut::Issue::reserved)
                ++wrong;
            if (KeyCodeMap::evdevCode(11) != 48u || KeyCodeMap::keyCode(48) != 11u)
                ++wrong;
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
