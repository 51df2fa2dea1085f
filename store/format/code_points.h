// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QStringView>

// The code point at pos of a UTF-16 text and how many units it takes: 2 for
// a surrogate pair, 1 otherwise (a lone surrogate stands for itself).
inline char32_t codePointAt(QStringView text, qsizetype pos, int *units)
{
    const QChar c = text[pos];
    if (c.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[pos + 1]);
    }
    *units = 1;
    return c.unicode();
}
