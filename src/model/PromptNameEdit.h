#pragma once

#include <QString>
#include <QUuid>

namespace quillfern {

// The popup's filename field as it reports itself for the screenshot it shows.
struct PromptNameEdit {
    QUuid id;
    QString text;
    // The text differs from the name the field was filled with.
    bool isEdited = false;
    bool isFocused = false;

    friend bool operator==(const PromptNameEdit&, const PromptNameEdit&) = default;
};

} // namespace quillfern
