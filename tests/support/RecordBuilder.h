#pragma once

#include "records/ScreenshotItem.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <vector>

namespace quillfern::testing {

// A valid pending record with deterministic values, its own id and its own path; each setter
// changes one field.
class RecordBuilder {
public:
    RecordBuilder();

    RecordBuilder& id(const QUuid& value) { m_item.id = value; return *this; }
    RecordBuilder& url(const QUrl& value) { m_item.url = value; return *this; }
    RecordBuilder& path(const QString& localPath) { m_item.url = QUrl::fromLocalFile(localPath); return *this; }
    RecordBuilder& createdAt(Date value) { m_item.createdAt = value; return *this; }
    RecordBuilder& state(ScreenshotItem::State value) { m_item.state = value; return *this; }
    RecordBuilder& expiresAt(Date value) { m_item.expiresAt = value; return *this; }
    RecordBuilder& suggestedName(const QString& value) { m_item.suggestedName = value; return *this; }
    RecordBuilder& recognizedText(const QString& value) { m_item.recognizedText = value; return *this; }
    RecordBuilder& imageDescription(const QString& value) { m_item.imageDescription = value; return *this; }
    RecordBuilder& analysisFailure(AnalysisFailureCode value) { m_item.analysisFailure = value; return *this; }
    RecordBuilder& analysisRetryable(bool value) { m_item.analysisRetryable = value; return *this; }
    RecordBuilder& sourceItemID(const QUuid& value) { m_item.sourceItemID = value; return *this; }
    RecordBuilder& fileBookmark(const QByteArray& value) { m_item.fileBookmark = value; return *this; }
    RecordBuilder& fileIdentity(const FileIdentity& value) { m_item.fileIdentity = value; return *this; }
    RecordBuilder& arrivedFromElsewhere(bool value) { m_item.arrivedFromElsewhere = value; return *this; }
    RecordBuilder& captureKind(CaptureKind value) { m_item.captureKind = value; return *this; }

    // Every optional field present, with values that exercise the coding (a "/" in text, a
    // fractional date, the largest file number).
    RecordBuilder& withEveryField();

    ScreenshotItem build() const { return m_item; }
    operator ScreenshotItem() const { return m_item; }

    // A fixed id made from a small number, for tests that compare ids.
    static QUuid uuid(unsigned number);

private:
    ScreenshotItem m_item;
};

// `count` records with ids of their own, at /shots/<i>.png, made a second apart from 1000 s;
// `also` sets what else record `i` carries.
std::vector<ScreenshotItem> numberedRecords(int count, const std::function<void(ScreenshotItem&, int i)>& also = {});

} // namespace quillfern::testing
