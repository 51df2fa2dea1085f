// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

// Year files shaped like a real diary: every day of the year with its marker,
// day texts of varying length in several scripts (Latin with accents,
// Cyrillic, Greek, CJK, Arabic, emoji outside the BMP), paragraphs and lists,
// and some days flagged as undone. The same seed always gives the same text.
QString makeYearFileText(int year, qint64 targetBytes, quint64 seed = 1);

// Writes the text as the program stores it: UTF-16 with a byte-order mark.
bool writeYearFile(const QString &path, const QString &text);
