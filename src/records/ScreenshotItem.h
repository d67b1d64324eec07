#pragma once

#include "platform/Date.h"
#include "records/AnalysisFailureCode.h"
#include "records/CaptureKind.h"
#include "records/FileIdentity.h"
#include "records/FilenameRules.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>

namespace quillfern {

// One Inbox record. A plain value: copying it copies all of it. Records are told apart by `id`.
struct ScreenshotItem {
    enum class State { pending, temporary, permanent };
    // A disposal the person confirmed that has not finished: the file goes to the Trash, or is
    // deleted. Written down when confirmed, so that a quit before it ends leaves it to the next
    // start, and the record takes no other decision meanwhile.
    enum class Disposal { trash, deletion };

    QUuid id;
    QUrl url;
    Date createdAt;
    State state = State::pending;
    std::optional<Date> expiresAt;
    std::optional<QString> suggestedName;
    std::optional<QString> recognizedText;
    std::optional<QString> imageDescription;
    std::optional<AnalysisFailureCode> analysisFailure;
    std::optional<bool> analysisRetryable;
    std::optional<QUuid> sourceItemID;
    std::optional<QByteArray> fileBookmark;
    std::optional<FileIdentity> fileIdentity;
    std::optional<bool> arrivedFromElsewhere;
    std::optional<CaptureKind> captureKind;
    // Steps under way, written down so that a quit does not lose them; files of older versions
    // have neither ("pendingDisposal", "pendingName").
    std::optional<Disposal> pendingDisposal;
    // The name typed for the file, until its rename has answered.
    std::optional<QString> pendingName;

    // "Pending decision", "Temporary" or "Saved", localized.
    QString statusLabel() const;
    // "Moving to Trash…" or "Deleting…" while a disposal the person confirmed is under way, which
    // every view shows in place of the state.
    std::optional<QString> disposalLabel() const;
    // The seed of the popup's filename field: the sanitised suggestion when `naming` asks for it
    // and the record has a description and a usable suggestion; else the file name without its
    // last extension.
    QString displayName(ScreenshotNaming naming) const;

    friend bool operator==(const ScreenshotItem&, const ScreenshotItem&) = default;
};

// The base name of a file name, as every view and rename shows and compares it: the name without
// its last extension ("Shot.png" -> "Shot", "a.b.png" -> "a.b"). A leading period is part of the
// name, not an extension (".hidden" stays), and so is a trailing one ("Shot." stays).
QString withoutLastExtension(const QString& fileName);

inline constexpr std::array kAllScreenshotStates = {ScreenshotItem::State::pending, ScreenshotItem::State::temporary,
                                          ScreenshotItem::State::permanent};

QString rawValue(ScreenshotItem::State state);
std::optional<ScreenshotItem::State> stateFromRawValue(const QString& raw);
QString statusLabel(ScreenshotItem::State state);
QString rawValue(ScreenshotItem::Disposal disposal);
// None for a string that names no disposal: a later version's step is left to that version.
std::optional<ScreenshotItem::Disposal> disposalFromRawValue(const QString& raw);

size_t qHash(const ScreenshotItem& item, size_t seed = 0) noexcept;

// A record that cannot be decoded: a required key missing or ill-typed, or an ill-typed optional.
struct RecordDecodeError {
    QString message;
};

// The coding of one record in the record file: keys in field order, absent fields without a key.
nlohmann::ordered_json encodeRecord(const ScreenshotItem& item);
// Reads one record object, accepting the keys older versions wrote. Throws RecordDecodeError.
ScreenshotItem decodeRecord(const nlohmann::ordered_json& object);

} // namespace quillfern

template <>
struct std::hash<quillfern::ScreenshotItem> {
    size_t operator()(const quillfern::ScreenshotItem& item) const noexcept { return quillfern::qHash(item); }
};
