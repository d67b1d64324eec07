#include "platform/JsonPreferenceStore.h"

#include "platform/FileSystemError.h"
#include "platform/JsonCoding.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"
#include "platform/WholeFileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>

namespace quillfern {

namespace {

using json::Json;

constexpr const char* kBytesTag = "$bytes";
// Far above what a few dozen settings take; a file larger than this is not ours as written and is
// treated as damaged without reading it all.
constexpr std::int64_t kLargestPreferenceFile = 1024 * 1024;
constexpr const char* kRealTag = "$real";

std::optional<PreferenceStore::Value> decode(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::boolean:
        return PreferenceStore::Value(json.get<bool>());
    case Json::value_t::number_integer:
        return PreferenceStore::Value(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto number = json.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return PreferenceStore::Value(static_cast<std::int64_t>(number));
    }
    case Json::value_t::number_float:
        return PreferenceStore::Value(json.get<double>());
    case Json::value_t::string:
        return PreferenceStore::Value(QString::fromStdString(json.get<std::string>()));
    case Json::value_t::object: {
        if (json.size() != 1 || !json.begin().value().is_string())
            return std::nullopt;
        const std::string& text = json.begin().value().get_ref<const std::string&>();
        if (json.begin().key() == kBytesTag) {
            auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            return PreferenceStore::Value(*decoded);
        }
        if (json.begin().key() == kRealTag) {
            if (text == "nan")
                return PreferenceStore::Value(std::numeric_limits<double>::quiet_NaN());
            if (text == "inf")
                return PreferenceStore::Value(std::numeric_limits<double>::infinity());
            if (text == "-inf")
                return PreferenceStore::Value(-std::numeric_limits<double>::infinity());
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

Json encode(const PreferenceStore::Value& value)
{
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>) {
                return Json(v);
            } else if constexpr (std::is_same_v<T, double>) {
                if (std::isnan(v))
                    return Json{{kRealTag, "nan"}};
                if (std::isinf(v))
                    return Json{{kRealTag, v > 0 ? "inf" : "-inf"}};
                return Json(v);
            } else if constexpr (std::is_same_v<T, QString>) {
                return Json(v.toStdString());
            } else {
                return Json{{kBytesTag, v.toBase64().toStdString()}};
            }
        },
        value);
}

} // namespace

struct JsonPreferenceStore::State {
    mutable std::mutex mutex;
    // The file is read once, by a worker or by the first access that comes before it; an access
    // while the worker reads waits for it.
    mutable std::once_flag loadOnce;
    QString path;
    Json document = Json::object();
    bool damaged = false;
    bool written = true;
    std::optional<QString> failure;

    struct Loaded {
        Json document = Json::object();
        bool damaged = false;
    };

    // Reads the file; touches no state, so it can run on a worker without the lock.
    static Loaded read(const QString& path)
    {
        // A FIFO or device at the path is a damaged file, read without waiting.
        const RegularFile file = RegularFile::open(path);
        if (file.failure() == RegularFile::Failure::missing)
            return {};
        if (file.size() > kLargestPreferenceFile)
            return {Json::object(), true};
        const std::optional<QByteArray> read = file.readAll(kLargestPreferenceFile);
        if (!read)
            return {Json::object(), true};
        // The record file's parser, with its nesting limit: a document nested thousands deep
        // would overflow the stack when it is next copied or written, so it counts as damaged.
        std::optional<Json> parsed = json::parse(*read);
        if (!parsed || !parsed->is_object())
            return {Json::object(), true};
        return {std::move(*parsed), false};
    }

    void ensureLoaded()
    {
        std::call_once(loadOnce, [this] {
            Loaded loadedFile = read(path);
            const std::lock_guard lock(mutex);
            document = std::move(loadedFile.document);
            damaged = loadedFile.damaged;
        });
    }

    // Locks the state once the file has been read.
    std::unique_lock<std::mutex> lockLoaded()
    {
        ensureLoaded();
        return std::unique_lock(mutex);
    }

    // Moves a damaged file out of the way, never over another file.
    static bool keepDamagedFileAside(const QString& path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return true;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".damaged-") + stamp);
        for (int attempt = 1; attempt <= 100; ++attempt) {
            const QString candidate = attempt == 1 ? stem + QStringLiteral(".json")
                                                   : stem + QStringLiteral("-%1.json").arg(attempt);
            if (QFileInfo::exists(candidate))
                continue;
            // QFile::rename refuses an existing destination.
            return QFile::rename(path, candidate);
        }
        return false;
    }

    // The file's text as the document stands; under the lock.
    QByteArray text() const { return QByteArray::fromStdString(document.dump(2) + "\n"); }

    // Puts `text` in place of the file, setting a damaged one aside first; none when written, else
    // why not. Touches no state, so it can run off the lock.
    static std::optional<QString> writeText(const QString& path, bool setsDamagedAside, const QByteArray& text)
    {
        if (setsDamagedAside && !keepDamagedFileAside(path))
            return FileSystemError{errno != 0 ? errno : EIO, path}.description();
        const QString folder = QFileInfo(path).absolutePath();
        if (!makePrivateFolder(folder))
            return FileSystemError{errno, folder}.description();
        try {
            writeWholeFile(path, text, NewFileAccess::ownerOnly);
            return std::nullopt;
        } catch (const FileSystemError& error) {
            // The old file is whole.
            return error.description();
        }
    }

    // A damaged file that was set aside, or that is gone, needs no setting aside again.
    void noteSetAside(bool setsAside, const std::optional<QString>& outcome)
    {
        if (setsAside && (!outcome || !QFileInfo::exists(path)))
            damaged = false;
    }

    void writeNow()
    {
        const bool setsAside = damaged;
        errno = 0;
        failure = writeText(path, setsAside, text());
        noteSetAside(setsAside, failure);
        written = !failure;
    }
};

JsonPreferenceStore::JsonPreferenceStore(QString filePath, BackgroundRunner* runner)
    : state_(std::make_shared<State>())
{
    state_->path = std::move(filePath);
    if (!runner) {
        state_->ensureLoaded();
        return;
    }
    // Read on a worker, so that the window's thread can go on with its start meanwhile.
    runner->submit(
        [state = state_](std::stop_token) -> BackgroundRunner::Completion {
            state->ensureLoaded();
            return {};
        },
        {});
    const std::weak_ptr<State> weak = state_;
    // The text is taken when its write starts, so a run of changes is written once.
    auto snapshot = [weak]() -> SerialWriter::Write {
        const auto state = weak.lock();
        if (!state)
            return {};
        const auto lock = state->lockLoaded();
        return [state, setsAside = state->damaged, text = state->text()](std::stop_token) -> std::optional<QString> {
            errno = 0;
            const std::optional<QString> outcome = State::writeText(state->path, setsAside, text);
            const std::lock_guard noted(state->mutex);
            state->noteSetAside(setsAside, outcome);
            return outcome;
        };
    };
    writer_ = std::make_unique<SerialWriter>(*runner, std::move(snapshot), [this](const SerialWriter::Outcome& outcome) {
        {
            const std::lock_guard lock(state_->mutex);
            state_->failure = outcome.failure;
            if (outcome.request == writer_->lastRequest() || outcome.failure)
                state_->written = !outcome.failure;
        }
        if (listener_)
            listener_();
    });
}

JsonPreferenceStore::~JsonPreferenceStore() = default;

QString JsonPreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quillfern/preferences.json");
}

std::optional<PreferenceStore::Value> JsonPreferenceStore::value(const QString& key) const
{
    const auto lock = state_->lockLoaded();
    const auto found = state_->document.find(key.toStdString());
    if (found == state_->document.end())
        return std::nullopt;
    return decode(*found);
}

void JsonPreferenceStore::setValue(const QString& key, const Value& value)
{
    {
        const auto lock = state_->lockLoaded();
        state_->document[key.toStdString()] = encode(value);
        if (!writer_) {
            state_->writeNow();
            return;
        }
        state_->written = false;
    }
    writer_->request();
}

void JsonPreferenceStore::remove(const QString& key)
{
    {
        const auto lock = state_->lockLoaded();
        state_->document.erase(key.toStdString());
        if (!writer_) {
            state_->writeNow();
            return;
        }
        state_->written = false;
    }
    writer_->request();
}

std::optional<QString> JsonPreferenceStore::writeFailure() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->failure;
}

void JsonPreferenceStore::setWriteFailureListener(std::function<void()> listener)
{
    listener_ = std::move(listener);
}

std::optional<QString> JsonPreferenceStore::finishWriting(std::chrono::milliseconds bound)
{
    if (!writer_)
        return writeFailure();
    std::optional<QString> failure;
    if (writer_->finish(bound, &failure) == SerialWriter::Finish::timedOut)
        return FileSystemError{ETIMEDOUT, state_->path}.description();
    return writeFailure();
}

QString JsonPreferenceStore::filePath() const
{
    return state_->path;
}

bool JsonPreferenceStore::isWritten() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->written;
}

} // namespace quillfern
