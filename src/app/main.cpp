#include "platform/ImageFileChecks.h"
#include "platform/Localization.h"
#include "records/ScreenshotRecordStore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillfern"));
    quillfern::installTranslations();
    quillfern::applyImageAllocationLimit();

    const auto& store = quillfern::ScreenshotRecordStore::live();
    const auto loaded = store.load();

    QTextStream out(stdout);
    out << "Quillfern: record file " << store.filePath() << "\n";
    out << "Records loaded: " << loaded.items.size() << "\n";
    if (loaded.backupURL)
        out << "Backup made: " << loaded.backupURL->toLocalFile() << "\n";
    if (loaded.keepFileUntouched)
        out << "The record file needed a backup that could not be made; it will be left as it is.\n";
    out << "Windows, the popup and folder watching are not built yet.\n";
    return 0;
}
