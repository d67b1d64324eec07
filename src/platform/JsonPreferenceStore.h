#pragma once

#include "platform/PreferenceStore.h"
#include "platform/SerialWriter.h"

#include <QString>

#include <memory>

namespace quillfern {

// The preference store of the running program: one JSON object in a file, rewritten atomically on
// every change. Booleans, integers and strings are JSON's own; a double is always written with a
// fraction or exponent (20.0), so it reads back as a double; bytes are {"$bytes": "<Base64>"}, and
// a double JSON cannot spell (NaN, infinities) is {"$real": "nan" | "inf" | "-inf"}. Entries of any
// other shape read as absent and are written back unchanged.
//
// A file that cannot be read, is larger than 1 MiB, is not a JSON object or is nested beyond
// json::parse's limit leaves the store empty; before the first write it is kept aside as
// preferences.damaged-<yyyyMMdd-HHmmss>.json. A failed write leaves the old file whole; the next
// write writes everything again, and writeFailure() says why until then. A new file is owner-only.
//
// With a runner, the file is read on a worker (the first access waits until it is), the store then
// answers from memory at once and one serial writer puts the latest state on disk off the main
// thread (changes then come from the main thread); without one, the file is read at construction
// and each change is written before it returns. Reads are safe from any thread.
class JsonPreferenceStore final : public PreferenceStore {
public:
    explicit JsonPreferenceStore(QString filePath, BackgroundRunner* runner = nullptr);
    ~JsonPreferenceStore() override;

    // <GenericConfigLocation>/Quillfern/preferences.json
    static QString defaultFilePath();

    std::optional<Value> value(const QString& key) const override;
    void setValue(const QString& key, const Value& value) override;
    void remove(const QString& key) override;
    std::optional<QString> writeFailure() const override;
    void setWriteFailureListener(std::function<void()> listener) override;
    std::optional<QString> finishWriting(std::chrono::milliseconds bound) override;

    QString filePath() const;
    // Whether the file on disk holds every change made so far.
    bool isWritten() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::function<void()> listener_;
    std::unique_ptr<SerialWriter> writer_;
};

} // namespace quillfern
