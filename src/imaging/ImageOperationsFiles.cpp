#include "imaging/ImageOperations.h"

#include "platform/FileSystemError.h"
#include "platform/Localization.h"
#include "platform/NoReplaceWrite.h"
#include "records/FilenameRules.h"
#include "services/LiveFileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <sys/stat.h>
#include <system_error>

namespace quillfern::ImageOperations {

namespace {

QString localPath(const QUrl& url)
{
    if (!url.isLocalFile())
        throw FileSystemError{EINVAL, url.toString()};
    return url.toLocalFile();
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

QUrl saveNewImage(const QByteArray& data, const QUrl& besideFile, const QString& name,
                  const std::optional<QUrl>& permissionsOf)
{
    QString stem = sanitizedFilename(name).value_or(QString());
    if (stem.isEmpty()) {
        //: File name, without extension, for a new cropped image when the original name can’t be used. A number may follow it, as in “Screenshot 2”. It becomes a file name: don’t add slashes or colons.
        stem = localized(QT_TRANSLATE_NOOP("Quillfern", "filename.fallback-stem"));
    }
    const QString folder = folderOf(localPath(besideFile));
    // One write of the data, then each name in turn: a taken name costs a link attempt, not a write.
    std::optional<CopiedFileAttributes> attributes;
    struct stat source {};
    if (permissionsOf && permissionsOf->isLocalFile()
        && ::stat(QFile::encodeName(permissionsOf->toLocalFile()).constData(), &source) == 0) {
        attributes = CopiedFileAttributes::replacing(source);
        attributes->owner.reset();
    }
    NoReplaceWrite write(folder, data, NoReplaceWriteCalls::live(), attributes);
    for (int n = 0; n <= 999; ++n) {
        const QString candidate = n == 0 ? stem + QStringLiteral(".png")
                                         : stem + QStringLiteral(" (") + QString::number(n) + QStringLiteral(").png");
        if (write.publish(candidate))
            return QUrl::fromLocalFile(write.publishedPath());
    }
    throw OperationError::destinationExists;
}

QUrl writeReplacementFile(const QByteArray& data, const QUrl& fileToReplace)
{
    return writeReplacementFile(data, fileToReplace, &QUuid::createUuid);
}

QUrl writeReplacementFile(const QByteArray& data, const QUrl& fileToReplace, const std::function<QUuid()>& newUuid,
                          bool keepsAttributes)
{
    const QString path = localPath(fileToReplace);
    QString extension = QFileInfo(path).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("png");
    std::optional<CopiedFileAttributes> attributes;
    struct stat original {};
    if (keepsAttributes && ::stat(QFile::encodeName(path).constData(), &original) == 0)
        attributes = CopiedFileAttributes::replacing(original);
    NoReplaceWrite write(folderOf(path), data, NoReplaceWriteCalls::live(), attributes);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString uuid = newUuid().toString(QUuid::WithoutBraces).toUpper();
        if (write.publish(QLatin1String(kReplacementPrefix) + uuid + QLatin1Char('.') + extension))
            return QUrl::fromLocalFile(write.publishedPath());
    }
    throw OperationError::destinationExists;
}

// The Trash, moves and deletions are the model's live file operations: one implementation serves
// both, so a move never replaces anything whichever way it is reached.
std::optional<QUrl> trash(const QUrl& fileUrl)
{
    return LiveFileOperations().trashItem(fileUrl);
}

void move(const QUrl& source, const QUrl& destination)
{
    LiveFileOperations().moveItem(source, destination);
}

void remove(const QUrl& fileUrl)
{
    LiveFileOperations().removeItem(fileUrl);
}

QString imageType(const QUrl& fileUrl)
{
    const QString png = QStringLiteral("image/png");
    const QString name = fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.path();
    if (QFileInfo(name).suffix().isEmpty())
        return png;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || !type.name().startsWith(QLatin1String("image/")))
        return png;
    return type.name();
}

namespace {

// Whether the error, or one it wraps, is a file-system error with one of `codes`.
bool carriesErrno(std::exception_ptr error, std::initializer_list<int> codes)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const FileSystemError& failure) {
        if (std::find(codes.begin(), codes.end(), failure.code) != codes.end())
            return true;
    } catch (const std::system_error& failure) {
        if (failure.code().category() == std::generic_category() || failure.code().category() == std::system_category()) {
            if (std::find(codes.begin(), codes.end(), failure.code().value()) != codes.end())
                return true;
        }
    } catch (...) {
    }
    // An error wrapped with std::throw_with_nested carries the underlying one.
    try {
        std::rethrow_exception(error);
    } catch (const std::nested_exception& wrapper) {
        return carriesErrno(wrapper.nested_ptr(), codes);
    } catch (...) {
    }
    return false;
}

} // namespace

bool isFileMissing(std::exception_ptr error)
{
    return carriesErrno(std::move(error), {ENOENT});
}

bool isDiskFull(std::exception_ptr error)
{
    return carriesErrno(std::move(error), {ENOSPC, EDQUOT});
}

} // namespace quillfern::ImageOperations
