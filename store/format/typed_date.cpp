// SPDX-License-Identifier: GPL-3.0-or-later
#include "typed_date.h"

#include <QCoreApplication>

namespace {

// Turns a typed day into a QDate in two steps: hasIsoForm checks the shape, then QDate judges
// whether the calendar has such a day, and each step sets its own error.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool hasIsoForm(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

} // namespace

QDate typedDate(QStringView option, QStringView text, QString *error)
{
    if (!hasIsoForm(text)) {
        *error = QCoreApplication::translate("TypedDate",
                                             "%1: \"%2\" is not a date of the form YYYY-MM-DD.")
                         .arg(option, text);
        return QDate();
    }
    // The form check guarantees ten characters with digits here, so no slice falls short and toInt
    // cannot fail.
    const QDate date(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    if (!date.isValid())
        *error = QCoreApplication::translate("TypedDate", "%1: \"%2\" is not a day of the calendar.")
                         .arg(option, text);
    return date;
}
