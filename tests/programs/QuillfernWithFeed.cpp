// The program itself, looking for updates at a feed of the test's instead of the build's:
//
//   quillfern_with_feed <feed URL> <public key> <certificate authority file> [program arguments...]
//
// so that tests can meet the live program with a feed server of their own on the loopback address.

#include "app/QuillfernApp.h"

#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    quillfern::UpdateFeedSettings feed{argv[1], argv[2], argv[3]};
    // The program sees its own name and its own arguments only.
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 4, argv + argc);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    return quillfern::QuillfernApp::main(count, arguments.data(), std::move(feed));
}
