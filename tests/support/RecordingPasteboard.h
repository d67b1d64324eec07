/*
 * Test double for Pasteboard that keeps each accepted write in `writes`, in call order, as a
 * tagged Write whose Kind says which one payload field is filled.
 */
#pragma once

#include "platform/Pasteboard.h"

#include <QMimeData>

#include <memory>
#include <vector>

namespace quillfern::testing {

// Records what the copy commands put on the clipboard; `refuses` makes every write fail.
class RecordingPasteboard final : public Pasteboard {
public:
    struct Write {
        enum class Kind { item, text, png } kind;
        std::shared_ptr<QMimeData> item; // Kind::item
        QString text;                    // Kind::text
        QByteArray png;                  // Kind::png
    };

    bool refuses = false;
    int clearCount = 0;
    std::vector<Write> writes;

    void clear() override
    {
        // Clearing counts the call and also drops earlier writes, so `writes` holds only what came
        // after the latest clear.
        ++clearCount;
        writes.clear();
    }
    bool writeItem(std::unique_ptr<QMimeData> item) override
    {
        // A refused write returns false and leaves `writes` unchanged; the item passed in is then
        // destroyed with the parameter.
        if (refuses)
            return false;
        // Moving the unique_ptr into a shared_ptr keeps Write copyable while tests read the stored
        // mime data.
        writes.push_back({Write::Kind::item, std::shared_ptr<QMimeData>(std::move(item)), {}, {}});
        return true;
    }
    bool writeText(const QString& text) override
    {
        if (refuses)
            return false;
        writes.push_back({Write::Kind::text, nullptr, text, {}});
        return true;
    }
    bool writePng(const QByteArray& png) override
    {
        if (refuses)
            return false;
        writes.push_back({Write::Kind::png, nullptr, {}, png});
        return true;
    }
};

} // namespace quillfern::testing
