// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Folding makes search case- and accent-insensitive: a letter is decomposed
// (Unicode canonical decomposition), its combining marks are dropped, letters
// without a decomposition get their usual Latin spelling (ø -> o, æ -> ae,
// ß -> ss, þ -> th, ...) and the rest is case-folded. "Søren" and "SOREN"
// both fold to "soren", "café" to "cafe". Line breaks and "|" fold to
// themselves, so lines and marker openings stay where they were.
// Characters outside the Basic Multilingual Plane are kept as they are.

// Appends the folded text to out.
void appendFolded(QStringView text, QString *out, bool *oneToOne = nullptr);
QString foldedText(QStringView text);
// Writes the folded text to out, which has room for room characters; the
// number written, or -1 when the room might not do (out then holds nothing
// of use). oneToOne, when given, is cleared when a character folded to
// none or to several: while it stays set, a position in the folded text is
// the same position in text.
qsizetype foldInto(QStringView text, char16_t *out, qsizetype room, bool *oneToOne = nullptr);

// The folded text together with where each of its characters came from:
// origin[i] is the index in the original text of the character that gave
// folded character i, and origin[folded.size()] is text.size(), so a folded
// range [a, b) is the original range [origin[a], origin[b]).
struct FoldedWithOrigin
{
    QString folded;
    std::vector<qsizetype> origin;
};
FoldedWithOrigin foldWithOrigin(QStringView text);

// Where query stands in text with case and accents not counting, as the
// diary's search compares words: each match as a start and a length in text
// (a match may be longer or shorter there than the query, "strasse" in
// "Straße", "cafe" in a "café" whose accent is a mark of its own). Matches
// do not overlap and come in text order.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
};
std::vector<TextSpan> foldedMatches(QStringView text, QStringView query);
