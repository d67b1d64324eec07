#pragma once

#include "platform/SystemLanguageModel.h"
#include "platform/Task.h"
#include "records/AnalysisError.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillfern {

// The structured answer the model generates: a description, then a filename.
struct ScreenshotUnderstanding {
    QString description;
    QString filename;

    // The schema the model is held to: both strings required, nothing else.
    static QJsonObject schema();
    // Throws GeneratedContent::ParsingError unless both are strings.
    static ScreenshotUnderstanding fromGeneratedContent(const GeneratedContent& content);
};

// The result of one analysis: both non-empty; the filename has no extension and is sanitized.
struct ScreenshotAnalysisResult {
    QString description;
    QString filename;
    friend bool operator==(const ScreenshotAnalysisResult&, const ScreenshotAnalysisResult&) = default;
};

namespace ImageAnalysisService {

using AnalysisError = quillfern::AnalysisError;

// The recognized text given to the model is cut to this many characters as a reader sees them.
inline constexpr int kPromptTextLimit = 3000;

// Describes the screenshot at `file` with the help of its recognized text. Throws AnalysisError,
// or CancellationError unchanged when the task is cancelled. Main thread, inside a task; the
// answer is cleaned on a worker of `runner`. `model` and `runner` must outlive the task.
Task<ScreenshotAnalysisResult> analyze(SystemLanguageModel& model, BackgroundRunner& runner, QUrl file,
                                       std::optional<QString> recognizedText);

// The model's instructions for a person whose preferred languages are `preferredLanguages`.
QString instructionsFor(const QStringList& preferredLanguages);
// The instructions of this run of the program, made once from the system's preferred languages.
const QString& instructions();

// What one attempt asks the model for.
GenerationOptions generationOptions();
QList<PromptPart> prompt(const QString& imagePath, const std::optional<QString>& promptText);

} // namespace ImageAnalysisService

} // namespace quillfern
