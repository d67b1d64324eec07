// qf-seed-home: makes a home for the real program as a person who has used it a long time leaves
// it, for measurements from outside: the first-run window seen, a watched folder stored as the
// program stores it, COUNT small screenshots in that folder and a record of each in
// screenshots.json (a 200-character description and 2 KB of recognized text each, every third
// kept), so that the start finds every file where its record says.
//
//   qf-seed-home <home> <count> [--word <word> <n>]... [--temporary <n> <seconds>]
//   qf-seed-home --screenshots <folder> <count> <prefix>
//
// --word puts a word found nowhere else in the descriptions of n records spread over the list,
// and leaves them waiting for a decision (a search for it finds just those, all of them keepable).
// --temporary makes n other records Temporary, all due the given number of seconds from now. Each
// option takes records of its own: every (count / n)th, from its own offset.
//
// The second form writes COUNT screenshots named <prefix>N.png into a folder (a burst to copy into
// the watched folder later). The first uses <home>/.config, <home>/.local/share and
// <home>/Screenshots, the folders the program reads when XDG_CONFIG_HOME and XDG_DATA_HOME point
// there.

#include "platform/JsonPreferenceStore.h"
#include "records/FileIdentity.h"
#include "records/ScreenshotRecordStore.h"
#include "services/LiveSecurityScopeAccess.h"
#include "watcher/LiveWatchFolderStore.h"

#include "BenchRecords.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <algorithm>
#include <utility>

using namespace quillfern;

namespace {

// A small PNG that carries the screen-capture mark the desktop's screenshot tool writes.
QByteArray screenshotBytes()
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setText(QStringLiteral("Software"), QStringLiteral("gnome-screenshot"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeScreenshots(const QString& folder, int count, const QString& prefix, QStringList* paths = nullptr)
{
    const QByteArray bytes = screenshotBytes();
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2%3.png").arg(folder, prefix).arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        if (paths)
            paths->push_back(path);
    }
    return true;
}

// Records of their own for each option: every `stride`th from a different offset.
struct RecordGroup {
    int count = 0;
    int offset = 0;
    int stride = 1;
    bool holds(int index) const
    {
        return index % stride == offset && index / stride < count;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == QStringLiteral("--screenshots"))
        return writeScreenshots(arguments[2], arguments[3].toInt(), arguments[4]) ? 0 : 1;
    const auto usage = [&err] {
        err << "usage: qf-seed-home <home> <count> [--word <word> <n>]... [--temporary <n> <seconds>]\n"
               "       qf-seed-home --screenshots <folder> <count> <prefix>\n";
        return 2;
    };
    if (arguments.size() < 3)
        return usage();
    const QString home = arguments[1];
    const int count = arguments[2].toInt();
    std::vector<std::pair<QString, RecordGroup>> words;
    RecordGroup temporary;
    double dueAfter = 0;
    int groups = 0;
    const auto group = [&](int n) {
        return RecordGroup{n, ++groups, n > 0 ? std::max(1, count / n) : 1};
    };
    for (qsizetype i = 3; i < arguments.size(); i += 3) {
        if (i + 2 >= arguments.size())
            return usage();
        if (arguments[i] == QStringLiteral("--word"))
            words.emplace_back(arguments[i + 1], group(arguments[i + 2].toInt()));
        else if (arguments[i] == QStringLiteral("--temporary")) {
            temporary = group(arguments[i + 1].toInt());
            dueAfter = arguments[i + 2].toDouble();
        } else
            return usage();
    }
    // Each group must find its records between the others'.
    const auto fits = [](const RecordGroup& g) { return g.count == 0 || g.offset < g.stride; };
    if (!fits(temporary) || !std::all_of(words.begin(), words.end(), [&](const auto& word) { return fits(word.second); })) {
        err << "too many records asked for: the groups would share records\n";
        return 2;
    }
    const QString watched = home + QStringLiteral("/Screenshots");

    auto preferences = std::make_shared<JsonPreferenceStore>(home + QStringLiteral("/.config/Quillfern/preferences.json"));
    preferences->setValue(QStringLiteral("quillfern.welcome-seen"), true);
    // No local model to ask: the start analyses nothing.
    preferences->setValue(QStringLiteral("quillfern.analyze"), false);
    QDir().mkpath(watched);
    LiveWatchFolderStore(preferences, std::make_shared<LiveSecurityScopeAccess>()).saveFolder(QUrl::fromLocalFile(watched));

    QStringList paths;
    if (!writeScreenshots(watched, count, QStringLiteral("Screenshot "), &paths)) {
        err << "could not write the screenshots\n";
        return 1;
    }
    std::vector<ScreenshotItem> items = benchInboxRecords(count);
    for (int i = 0; i < count; ++i) {
        items[std::size_t(i)].url = QUrl::fromLocalFile(paths[i]);
        items[std::size_t(i)].fileIdentity = FileIdentity::fromPath(paths[i]);
    }
    for (const auto& [word, marked] : words) {
        for (int i = 0; i < count; ++i) {
            if (!marked.holds(i))
                continue;
            ScreenshotItem& item = items[std::size_t(i)];
            item.imageDescription = word + QLatin1Char(' ') + item.imageDescription.value_or(QString());
            item.state = ScreenshotItem::State::pending;
        }
    }
    const Date due = Date::fromQDateTime(QDateTime::currentDateTimeUtc()).addingSeconds(dueAfter);
    for (int i = 0; i < count; ++i) {
        if (!temporary.holds(i))
            continue;
        items[std::size_t(i)].state = ScreenshotItem::State::temporary;
        items[std::size_t(i)].expiresAt = due;
    }
    const QString records = home + QStringLiteral("/.local/share/Quillfern/screenshots.json");
    QDir().mkpath(QFileInfo(records).absolutePath());
    QFile file(records);
    if (!file.open(QIODevice::WriteOnly) || file.write(ScreenshotRecordStore::Envelope{1, std::move(items)}.encoded()) < 0) {
        err << "could not write the records\n";
        return 1;
    }
    preferences->finishWriting(std::chrono::seconds(10));
    return 0;
}
