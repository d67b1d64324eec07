#pragma once

#include <QString>

namespace quillfern {

// A name from the disk as the Inbox shows it: one line of text that shows what it holds and can't
// disguise itself. Line breaks show as "⏎", and the invisible controls that change the direction
// of text (which could make "gnp.exe" read as "exe.png") show as "�". Views show it as plain text.
QString literalText(const QString& text);

// A stored text as a view shows it: whole up to `limit` characters, else its start cut between
// two characters a person sees and followed by "…". Views lay out and speak only this much, so an
// outsized text from an old record file costs no more than a long one.
QString boundedText(const QString& text, qsizetype limit);

} // namespace quillfern
