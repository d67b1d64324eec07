#pragma once

#include <QList>
#include <QString>
#include <QUuid>

namespace quillfern {

// A failure told to the person in one window: a title in title case and a message that ends with
// what to do next. Each report gets a fresh id, so the same texts reported again are a new error
// and are shown again.
struct ScopedError {
    QUuid id;
    QString title;
    QString message;
    // Screenshots whose drive has no Trash: the error offers to delete them immediately instead.
    QList<QUuid> deletionOffer;

    static ScopedError make(QString title, QString message)
    {
        return ScopedError{QUuid::createUuid(), std::move(title), std::move(message), {}};
    }

    friend bool operator==(const ScopedError&, const ScopedError&) = default;
};

} // namespace quillfern
