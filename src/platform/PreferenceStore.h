#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace quillfern {

// The user's preferences: typed values under string keys. Kinds are kept apart, so a stored
// string "20" is not an integer and "NO" is not a Boolean; a getter of the wrong kind gives none.
class PreferenceStore {
public:
    using Value = std::variant<bool, std::int64_t, double, QString, QByteArray>;

    virtual ~PreferenceStore() = default;

    virtual std::optional<Value> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const Value& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Why the latest changes are not on disk, for a person; none while they are, or when the store
    // keeps nothing on disk.
    virtual std::optional<QString> writeFailure() const { return std::nullopt; }
    // Called on the main thread after each write, whatever came of it.
    virtual void setWriteFailureListener(std::function<void()>) {}
    // As the program quits: waits at most `bound` for a write under way and writes what waits.
    // The failure left, if any.
    virtual std::optional<QString> finishWriting(std::chrono::milliseconds) { return writeFailure(); }

    std::optional<bool> boolValue(const QString& key) const { return get<bool>(key); }
    std::optional<std::int64_t> integerValue(const QString& key) const { return get<std::int64_t>(key); }
    std::optional<double> doubleValue(const QString& key) const { return get<double>(key); }
    std::optional<QString> stringValue(const QString& key) const { return get<QString>(key); }
    std::optional<QByteArray> bytesValue(const QString& key) const { return get<QByteArray>(key); }

private:
    template <class T>
    std::optional<T> get(const QString& key) const
    {
        const auto stored = value(key);
        if (!stored)
            return std::nullopt;
        if (const T* typed = std::get_if<T>(&*stored))
            return *typed;
        return std::nullopt;
    }
};

} // namespace quillfern
