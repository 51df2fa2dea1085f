// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateEdit>

#include <optional>

// The date field above the text. A whole date typed or pasted into it
// ("2026-12-10", its parts joined by "-", "/" or "."; a weekday after it is
// let be) goes to that date, whatever part of the field was selected.
// Digits typed into one part of the date change that part. QDateEdit
// alone takes typed digits part by part, and with the whole text selected
// it drops the year typed first.
class DateField : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateField(QDate date, QWidget *parent = nullptr);

    // The date a text names when it is a whole date and nothing else.
    static std::optional<QDate> wholeDateIn(QStringView text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    void type(QChar typedCharacter);
    void showTyped();
    void finishTyping();
    void cancelTyping();

    // While digits are typed the field shows them as typed; the date is
    // read from them when typing ends (Enter, another key, leaving it).
    bool typing = false;
    QString typed;
    QString before; // the field's text in front of what is typed
    QString after;  // and behind it
};
