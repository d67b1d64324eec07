// Cleaning a model's answer against the text recognized in a large screenshot. Every word of the
// answer is compared with the words of the text, so cleaning a 200-word answer against 20,000
// recognized words may cost at most three times what building the vocabulary of those words
// costs, measured in one run.

#include "imaging/ModelAnswerCleaner.h"

#include <QStringList>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace quillfern;

QString word(std::mt19937& random, int length, bool capitalised)
{
    static const char* const syllables[] = {"ka", "lo", "mi", "ren", "tas", "vo", "qui", "dre", "sul", "po",
                                            "an", "ber", "ci", "dol", "fen", "gor", "hi", "ju", "mar", "nex"};
    QString text;
    while (text.size() < length)
        text += QString::fromLatin1(syllables[random() % std::size(syllables)]);
    text.truncate(length);
    if (capitalised)
        text[0] = text[0].toUpper();
    return text;
}

// 20,000 words of 3 to 12 letters, a fifth of them capitalised: mostly distinct words, as in a
// dense document.
const QString& recognizedText()
{
    static const QString text = [] {
        std::mt19937 random(7);
        QStringList words;
        for (int i = 0; i < 20000; ++i)
            words.append(word(random, 3 + static_cast<int>(random() % 10), random() % 5 == 0));
        return words.join(u' ');
    }();
    return text;
}

// 200 words of 5 to 12 letters that the text does not hold exactly: each is compared with the
// vocabulary.
const QString& answer()
{
    static const QString text = [] {
        std::mt19937 random(11);
        QStringList words;
        for (int i = 0; i < 200; ++i)
            words.append(word(random, 5 + static_cast<int>(random() % 8), false) + QStringLiteral("x"));
        return words.join(u' ');
    }();
    return text;
}

void buildingTheVocabulary(benchmark::State& state)
{
    const std::optional<QString> text = recognizedText();
    for (auto _ : state) {
        auto vocabulary = ModelAnswerCleaner::Vocabulary::of(text);
        benchmark::DoNotOptimize(vocabulary);
    }
}
BENCHMARK(buildingTheVocabulary)->Unit(benchmark::kMillisecond);

void cleaningAnAnswer(benchmark::State& state)
{
    const std::optional<QString> text = recognizedText();
    for (auto _ : state) {
        auto cleaned = ModelAnswerCleaner::clean(answer(), QStringLiteral("quarterly report"), text);
        benchmark::DoNotOptimize(cleaned);
    }
}
BENCHMARK(cleaningAnAnswer)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    // Cleaning a 200-word answer against 20,000 recognized words, to building their vocabulary.
    return runRatioBenchmarks(argc, argv, {{"buildingTheVocabulary", "cleaningAnAnswer", 3.0}},
                              RatioReporter::Time::real);
}
