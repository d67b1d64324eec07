// Finding a screenshot moved to another subfolder of the watched folder, against a plain recursive
// listing of the same tree, in one run: a folder of 10,000 files in 100 subfolders, one file moved
// from its subfolder to another, examined by reconciliation without a bookmark that could follow
// it. The search lists the tree once and looks closer only at files with the record's file number:
// at most 3 times the listing. Exits non-zero when the ratio is over its limit.
#include "model/ReconcileWorker.h"

#include "watcher/FileProbes.h"

#include "RatioReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <string>
#include <vector>

using namespace quillfern;

namespace {

constexpr int kSubfolders = 100;
constexpr int kFilesEach = 100;

struct Tree {
    QTemporaryDir temporary;
    QString root;
    ReconcileInput moved;
    ReconcileEnvironment environment;
    bool ready = false;

    Tree()
    {
        root = QDir(temporary.path()).canonicalPath();
        for (int folder = 0; folder < kSubfolders; ++folder) {
            const QString sub = root + QStringLiteral("/Folder %1").arg(folder);
            if (!QDir().mkpath(sub))
                return;
            for (int file = 0; file < kFilesEach; ++file) {
                QFile out(sub + QStringLiteral("/Screenshot %1.png").arg(file));
                if (!out.open(QIODevice::WriteOnly))
                    return;
                out.write("png");
            }
        }
        const QString from = root + QStringLiteral("/Folder 10/Screenshot 7.png");
        const auto identity = FileIdentity::fromPath(from);
        if (!identity || !QFile::rename(from, root + QStringLiteral("/Folder 90/Moved from 10.png")))
            return;
        moved = ReconcileInput{QUuid::createUuid(), QUrl::fromLocalFile(from), std::nullopt, identity};
        environment.watchFolder = QUrl::fromLocalFile(root);
        environment.watchFolderPaths = WatchFolderPaths::of(environment.watchFolder);
        environment.hasFolderAccess = true;
        environment.isInTrash = &isInTrash;
        environment.fileIdentity = &FileIdentity::fromUrl;
        environment.fileExists = &fileExists;
        environment.isFileAbsent = &isFileAbsent;
        environment.isFolderReachable = &isFolderReachable;
        ready = true;
    }
};

Tree& tree()
{
    static Tree made;
    return made;
}

// What any program does to see every file of a tree: read each folder, descend into subfolders.
void listRecursively(const std::string& path, std::vector<std::string>& names)
{
    DIR* folder = ::opendir(path.c_str());
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        names.emplace_back(entry->d_name);
        if (entry->d_type == DT_DIR)
            listRecursively(path + '/' + entry->d_name, names);
    }
    ::closedir(folder);
}

void PlainRecursiveListing(benchmark::State& state)
{
    if (!tree().ready) {
        state.SkipWithError("the tree could not be made");
        return;
    }
    const std::string root = QFile::encodeName(tree().root).toStdString();
    for (auto _ : state) {
        std::vector<std::string> names;
        listRecursively(root, names);
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(PlainRecursiveListing)->Repetitions(3)->Unit(benchmark::kMillisecond);

void FindMovedFile(benchmark::State& state)
{
    if (!tree().ready) {
        state.SkipWithError("the tree could not be made");
        return;
    }
    for (auto _ : state) {
        const ReconcileOutcomes outcomes = reconcileOutcomes({tree().moved}, tree().environment);
        const ReconcileOutcome outcome = outcomes.value(tree().moved.id);
        const ReconcileOutcome::Present* found = outcome.present();
        if (!found || !found->foundByIdentity) {
            state.SkipWithError("the moved file was not found");
            return;
        }
    }
}
BENCHMARK(FindMovedFile)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, {{"PlainRecursiveListing", "FindMovedFile", 3.0}});
}
