// Reads an update feed as the program reads one, for scripts/sign-update-feed, which signs only a
// feed every copy of Quillfern would accept:
//
//   quillfern-check-update-feed <feed.json>
//
// Prints the release it describes and exits 0, or says why it is refused and exits 1.

#include "platform/UpdateFeed.h"

#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: quillfern-check-update-feed <feed.json>\n";
        return 2;
    }
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        err << "cannot read " << file.fileName() << ": " << file.errorString() << '\n';
        return 2;
    }
    // One byte past the limit is enough to tell a feed that is too large.
    const QByteArray feed = file.read(quillfern::UpdateFeed::kMaxFeedBytes + 1);
    const quillfern::UpdateFeed::Parsed parsed = quillfern::UpdateFeed::parseExplained(feed);
    const std::optional<quillfern::UpdateFeed>& release = parsed.release;
    if (!release) {
        err << file.fileName() << " is not a feed Quillfern accepts: " << parsed.refusal
            << " (see UpdateFeed.h for its form)\n";
        return 1;
    }
    out << "version " << release->version << ", build " << release->build << ", page "
        << release->downloadPage.toString() << '\n';
    return 0;
}
