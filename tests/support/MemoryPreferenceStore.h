#pragma once

#include "platform/PreferenceStore.h"

#include <QHash>

#include <optional>
#include <vector>

namespace quillfern {

// A preference store in memory that logs every write, so tests can tell "wrote nothing" from
// "wrote the same value again".
class MemoryPreferenceStore final : public PreferenceStore {
public:
    struct Write {
        QString key;
        std::optional<Value> value; // none: removed

        friend bool operator==(const Write&, const Write&) = default;
    };

    std::optional<Value> value(const QString& key) const override
    {
        const auto found = values_.constFind(key);
        if (found == values_.constEnd())
            return std::nullopt;
        return *found;
    }
    void setValue(const QString& key, const Value& value) override
    {
        values_.insert(key, value);
        writes.push_back({key, value});
    }
    void remove(const QString& key) override
    {
        values_.remove(key);
        writes.push_back({key, std::nullopt});
    }

    // Seeds a value without logging a write.
    void preset(const QString& key, const Value& value) { values_.insert(key, value); }

    std::vector<Write> writes;

private:
    QHash<QString, Value> values_;
};

} // namespace quillfern
