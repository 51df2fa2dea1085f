// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_privacy.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>

namespace {

QAccessible::UpdateHandler nextUpdateHandler = nullptr;
bool filterInstalled = false;

void filterAccessibleEvent(QAccessibleEvent *event);

// Without a handler before this one, the event goes where Qt sends it
// without any: to the platform's bridge.
void passOn(QAccessibleEvent *event)
{
    if (nextUpdateHandler) {
        nextUpdateHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filterAccessibleEvent);
}

QLineEdit *passwordField(QAccessibleEvent *event)
{
    QObject *object = event->object();
    if (!object) {
        if (QAccessibleInterface *interface = event->accessibleInterface())
            object = interface->object();
    }
    auto *field = qobject_cast<QLineEdit *>(object);
    return field && field->echoMode() != QLineEdit::Normal ? field : nullptr;
}

QString maskedText(const QLineEdit *field, const QString &text)
{
    const QChar mask(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                               field));
    return QString(text.size(), mask);
}

void filterAccessibleEvent(QAccessibleEvent *event)
{
    QLineEdit *field = passwordField(event);
    if (!field) {
        passOn(event);
        return;
    }
    // A field that shows nothing says nothing, not even how much it holds.
    const bool silent = field->echoMode() == QLineEdit::NoEcho;
    if (auto *inserted = dynamic_cast<QAccessibleTextInsertEvent *>(event)) {
        QAccessibleTextInsertEvent shown(field, inserted->changePosition(),
                                         maskedText(field, inserted->textInserted()));
        if (!silent)
            passOn(&shown);
    } else if (auto *removed = dynamic_cast<QAccessibleTextRemoveEvent *>(event)) {
        QAccessibleTextRemoveEvent shown(field, removed->changePosition(),
                                         maskedText(field, removed->textRemoved()));
        if (!silent)
            passOn(&shown);
    } else if (auto *updated = dynamic_cast<QAccessibleTextUpdateEvent *>(event)) {
        QAccessibleTextUpdateEvent shown(field, updated->changePosition(),
                                         maskedText(field, updated->textRemoved()),
                                         maskedText(field, updated->textInserted()));
        if (!silent)
            passOn(&shown);
    } else if (dynamic_cast<QAccessibleValueChangeEvent *>(event)) {
        // A value is the field's text: it is read from the field, which
        // gives it masked, not from the event.
    } else {
        passOn(event);
    }
}

} // namespace

void keepPasswordFieldsPrivate()
{
    if (filterInstalled)
        return;
    filterInstalled = true;
    nextUpdateHandler = QAccessible::installUpdateHandler(filterAccessibleEvent);
}
