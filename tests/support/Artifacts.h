#pragma once

#include <QDir>
#include <QImage>
#include <QString>

namespace quillfern::testing {

// Saves a picture of a window state as build/artifacts/<area>/<name>.png, for a reviewer to look
// at; returns whether it was written.
inline bool saveArtifact(const QImage& image, const QString& area, const QString& name)
{
    const QString folder = QStringLiteral(QUILLFERN_ARTIFACTS_DIR) + QLatin1Char('/') + area;
    return QDir().mkpath(folder) && image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace quillfern::testing
