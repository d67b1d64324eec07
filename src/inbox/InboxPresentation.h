#pragma once

#include "inbox/InboxFilter.h"
#include "inbox/InboxModelActions.h"
#include "model/ScopedError.h"
#include "platform/Task.h"
#include "records/ScreenshotItem.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillfern {

class AppModel;
class MainLoop;

// What one Inbox window shows or asks besides its list and detail: the in-place rename, the delete
// confirmations, the crop editor and recognized-text sheets, Quick Look, the search and status
// filter, the request to focus the search field, and the progress of an Extract Text over several
// screenshots. It owns no records: it keeps ids, or copies of records taken when asked.
//
// Published like the model: willChange() before every assignment, then the value, then xChanged().
// Held by shared pointer: its window and the tasks it starts share it, so a reading that outlives
// the window ends quietly instead of touching a destroyed object. Main thread only.
class InboxPresentation final : public QObject, public std::enable_shared_from_this<InboxPresentation> {
    Q_OBJECT

public:
    // The in-place rename under way. `token` tells two sessions on one record apart: a field can
    // end or commit only the session it began.
    struct RenameSession {
        QUuid id;
        QString name; // the base name when the session began
        QUrl url;
        QUuid token;
        QString text; // the field's text, first `name`

        // Its record is gone, unreachable, or renamed or moved by another path since it began.
        static bool isStale(const RenameSession& session, const AppModel& model);

        friend bool operator==(const RenameSession&, const RenameSession&) = default;
    };

    // Identified by `id`, new for each request. The records are carried by id, in the list's
    // order, with their file names as they were when asked (the question names a few and counts
    // all): a question about thousands never copies their records.
    struct BatchDeletionRequest {
        QUuid id;
        std::vector<QUuid> ids;
        QStringList fileNames;

        friend bool operator==(const BatchDeletionRequest& a, const BatchDeletionRequest& b) { return a.id == b.id; }
    };

    // The crop editor for `item`, looking for windows when `detectWindow`. Identified by `id`.
    struct EditorRequest {
        QUuid id;
        ScreenshotItem item;
        bool detectWindow = false;

        friend bool operator==(const EditorRequest& a, const EditorRequest& b) { return a.id == b.id; }
    };

    // Identified by the record's id.
    struct RecognizedTextRequest {
        QUuid itemID;

        friend bool operator==(const RecognizedTextRequest&, const RecognizedTextRequest&) = default;
    };

    struct TextExtractionBatch {
        std::int64_t total = 0;
        std::int64_t completed = 0;

        friend bool operator==(const TextExtractionBatch&, const TextExtractionBatch&) = default;
    };

    // Why a record of a batch Extract Text is not read.
    enum class TextExtractionSkip { unavailable, notDownloaded };

    using OptionalRenameSession = std::optional<RenameSession>;
    using OptionalItem = std::optional<ScreenshotItem>;
    using OptionalBatchDeletion = std::optional<BatchDeletionRequest>;
    using OptionalEditor = std::optional<EditorRequest>;
    using OptionalRecognizedText = std::optional<RecognizedTextRequest>;
    using OptionalURL = std::optional<QUrl>;
    using OptionalTextExtraction = std::optional<TextExtractionBatch>;
    using IDSet = QSet<QUuid>;

    Q_PROPERTY(quillfern::InboxPresentation::OptionalRenameSession renameSession READ renameSession WRITE setRenameSession NOTIFY renameSessionChanged)
    Q_PROPERTY(quillfern::InboxPresentation::OptionalItem deletionCandidate READ deletionCandidate WRITE setDeletionCandidate NOTIFY deletionCandidateChanged)
    Q_PROPERTY(quillfern::InboxPresentation::OptionalBatchDeletion batchDeletion READ batchDeletion WRITE setBatchDeletion NOTIFY batchDeletionChanged)
    Q_PROPERTY(quillfern::InboxPresentation::OptionalEditor editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(quillfern::InboxPresentation::OptionalRecognizedText recognizedText READ recognizedText WRITE setRecognizedText NOTIFY recognizedTextChanged)
    Q_PROPERTY(quillfern::InboxPresentation::IDSet extractingTextIDs READ extractingTextIDs WRITE setExtractingTextIDs NOTIFY extractingTextIDsChanged)
    Q_PROPERTY(quillfern::InboxPresentation::OptionalURL quickLookURL READ quickLookURL WRITE setQuickLookURL NOTIFY quickLookURLChanged)
    Q_PROPERTY(quillfern::InboxFilter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(qint64 findRequest READ findRequest WRITE setFindRequest NOTIFY findRequestChanged)
    Q_PROPERTY(quillfern::DisposalReason deletionReason READ deletionReason WRITE setDeletionReason NOTIFY deletionReasonChanged)
    Q_PROPERTY(quillfern::InboxPresentation::OptionalTextExtraction textExtraction READ textExtraction WRITE setTextExtraction NOTIFY textExtractionChanged)

    // Tasks it starts run on `loop`, which must outlive them.
    explicit InboxPresentation(MainLoop& loop);
    ~InboxPresentation() override;
    InboxPresentation(const InboxPresentation&) = delete;
    InboxPresentation& operator=(const InboxPresentation&) = delete;

    // ---- Published properties -------------------------------------------------------------------

    const std::optional<RenameSession>& renameSession() const { return renameSession_; }
    void setRenameSession(std::optional<RenameSession> session);
    const std::optional<ScreenshotItem>& deletionCandidate() const { return deletionCandidate_; }
    void setDeletionCandidate(std::optional<ScreenshotItem> item);
    const std::optional<BatchDeletionRequest>& batchDeletion() const { return batchDeletion_; }
    void setBatchDeletion(std::optional<BatchDeletionRequest> request);
    const std::optional<EditorRequest>& editor() const { return editor_; }
    void setEditor(std::optional<EditorRequest> request);
    const std::optional<RecognizedTextRequest>& recognizedText() const { return recognizedText_; }
    void setRecognizedText(std::optional<RecognizedTextRequest> request);
    const QSet<QUuid>& extractingTextIDs() const { return extractingTextIDs_; }
    void setExtractingTextIDs(QSet<QUuid> ids);
    const std::optional<QUrl>& quickLookURL() const { return quickLookURL_; }
    void setQuickLookURL(std::optional<QUrl> url);
    const InboxFilter& filter() const { return filter_; }
    void setFilter(InboxFilter filter);
    qint64 findRequest() const { return findRequest_; }
    void setFindRequest(qint64 request);
    DisposalReason deletionReason() const { return deletionReason_; }
    void setDeletionReason(DisposalReason reason);
    const std::optional<TextExtractionBatch>& textExtraction() const { return textExtraction_; }
    void setTextExtraction(std::optional<TextExtractionBatch> batch);

    // The running batch of Extract Text; not published.
    const std::optional<TaskHandle>& textExtractionTask() const { return textExtractionTask_; }

    // ---- Operations -----------------------------------------------------------------------------

    // Nothing for an empty list; else the reason, then the single or the batch request.
    void requestDeletion(const std::vector<ScreenshotItem>& items, DisposalReason reason);
    // The same for the model's records with these ids, found in one walk of the list; only the
    // single request copies its record.
    void requestDeletion(const AppModel& model, const QSet<QUuid>& ids, DisposalReason reason);
    // A confirmation, the crop editor or the recognized text is showing.
    bool isPresentingModal() const;
    bool isRenaming() const { return renameSession_.has_value(); }

    // A new session for the record, replacing one under way without committing it.
    void beginRename(const ScreenshotItem& item);
    QString renameText() const;
    void setRenameText(const QString& text);
    std::optional<RenameSession> renameSession(const QUuid& id) const;
    // Ends the session under way when it is `session` (same token).
    void endRename(const RenameSession& session);
    // Closes the field, then has the file renamed to the session's text on a worker; the new name
    // stands in for the record's (renamingName) until the answer comes, and is announced once the
    // file bears it.
    void commitRename(const RenameSession& session, AppModel& model);
    // The name typed for the record while its file is being renamed to it (sanitized), or none.
    std::optional<QString> renamingName(const QUuid& id) const;
    void endRenameIfSelectionChanged(const AppModel& model);
    void endRenameIfStale(const AppModel& model);

    // Protects the record from the Trash and asks the window for the crop editor.
    void openEditor(const ScreenshotItem& item, bool detectWindow, AppModel& model);
    // Opens the recognized-text sheet, starting a reading when the record has no text yet.
    void showRecognizedText(const ScreenshotItem& item, AppModel& model);
    // One record: as showRecognizedText. Several: reads the readable ones one after another, once
    // per window at a time, and reports those it can't read in one error.
    void extractText(const std::vector<ScreenshotItem>& items, AppModel& model);
    static std::optional<ScopedError> textExtractionError(std::int64_t unavailable, std::int64_t notDownloaded);

    // The record a crop was made from, while it is still in the Inbox.
    static std::optional<ScreenshotItem> originalItem(const ScreenshotItem& item, const AppModel& model);
    // Selects that record, clearing a filter that could hide it.
    void showOriginal(const ScreenshotItem& item, AppModel& model);

signals:
    void willChange();

    void renameSessionChanged();
    void renamingNamesChanged();
    void deletionCandidateChanged();
    void batchDeletionChanged();
    void editorChanged();
    void recognizedTextChanged();
    void extractingTextIDsChanged();
    void quickLookURLChanged();
    void filterChanged();
    void findRequestChanged();
    void deletionReasonChanged();
    void textExtractionChanged();

private:
    static Task<void> readOne(std::shared_ptr<InboxPresentation> self, QPointer<AppModel> model, QUuid id);
    static Task<void> readBatch(std::shared_ptr<InboxPresentation> self, QPointer<AppModel> model, std::vector<QUuid> ids,
                                std::int64_t total);
    void finishReading(const QUuid& id);

    // A typed name and the session that typed it, while the file is being renamed.
    struct RenamingName {
        QString name;
        QUuid token;

        friend bool operator==(const RenamingName&, const RenamingName&) = default;
    };
    void setRenamingNames(QHash<QUuid, RenamingName> names);
    // The rename the session asked for has answered.
    void endRenaming(const QUuid& id, const QUuid& token);

    MainLoop& loop_;
    std::optional<RenameSession> renameSession_;
    QHash<QUuid, RenamingName> renamingNames_;
    std::optional<ScreenshotItem> deletionCandidate_;
    std::optional<BatchDeletionRequest> batchDeletion_;
    std::optional<EditorRequest> editor_;
    std::optional<RecognizedTextRequest> recognizedText_;
    QSet<QUuid> extractingTextIDs_;
    std::optional<QUrl> quickLookURL_;
    InboxFilter filter_;
    qint64 findRequest_ = 0;
    DisposalReason deletionReason_ = DisposalReason::chosen;
    std::optional<TextExtractionBatch> textExtraction_;
    std::optional<TaskHandle> textExtractionTask_;
};

// The base name of a record's file: its last path component without the last extension.
QString baseName(const ScreenshotItem& item);
// The first record with the id, as a copy.
std::optional<ScreenshotItem> findRecord(const AppModel& model, const QUuid& id);

} // namespace quillfern
