#pragma once

// Real screenshot files for the model's decisions: a folder under a temporary home, so the live
// Trash lands there too, and the live file layer for a model harness.

#include "records/FileIdentity.h"
#include "services/AppModelDependencies.h"
#include "services/LiveFileOperations.h"
#include "support/ModelHarness.h"
#include "support/ServicesTemporaryHome.h"
#include "watcher/FileProbes.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRectF>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace quillfern::testing {

class ScreenshotFolder {
public:
    ScreenshotFolder() { QDir().mkpath(path); }

    // A picture of one colour.
    static QImage picture(int width, int height, QColor colour = QColor(200, 210, 220))
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    // A 320 × 200 grey screenshot holding one blue window, 200 × 100 at (60, 40): what Extract
    // Window finds in it is `windowInScreen()`.
    static QImage screenWithWindow()
    {
        QImage image = picture(320, 200, QColor(128, 128, 128));
        for (int y = 40; y < 140; ++y)
            for (int x = 60; x < 260; ++x)
                image.setPixelColor(x, y, QColor(20, 60, 220));
        return image;
    }
    static QRectF windowInScreen() { return QRectF(60, 40, 200, 100); }

    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path + QLatin1Char('/') + name); }
    // Writes the image under the name; the URL of the file.
    QUrl write(const QString& name, const QImage& image) const
    {
        const QUrl file = url(name);
        image.save(file.toLocalFile());
        return file;
    }
    QStringList names() const { return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // What the live Trash holds, by name.
    static QStringList trashNames()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files"))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The live file operations and probes in place of the harness's fakes.
    static void useLiveFiles(AppModelDependencies& dependencies)
    {
        dependencies.fileOperations = std::make_shared<LiveFileOperations>();
        dependencies.fileIdentity = &FileIdentity::fromUrl;
        dependencies.isFolderReachable = &quillfern::isFolderReachable;
        dependencies.fileExists = &quillfern::fileExists;
    }

    // Starts the harness's model watching this folder on the live file operations, with analysis
    // off; `adjust` changes the dependencies first. Settled.
    AppModel& startModel(ModelHarness& h, const std::function<void(AppModelDependencies&)>& adjust = {}) const
    {
        h.watchFolderStore->folder = QUrl::fromLocalFile(path);
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        AppModelDependencies d = h.dependencies();
        useLiveFiles(d);
        if (adjust)
            adjust(d);
        AppModel& model = h.make(std::move(d));
        model.start();
        h.settle();
        return model;
    }

    ServicesTemporaryHome home;
    const QString path = QDir(home.path()).canonicalPath() + QStringLiteral("/Pictures/Screenshots");
};

} // namespace quillfern::testing
