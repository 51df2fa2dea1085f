// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps what is typed into a password field (a QLineEdit whose echo mode is
// not Normal: the passphrase questions) off the accessibility bus, where
// every program of the session can listen. Qt 6.4 reads such a field as
// empty, but sends each character typed, removed or set in text events; a
// filter over every accessibility event gives those events the field's
// mask character instead, one for each character, so that a screen reader
// still says that a character was typed, not which. Once, at start, after
// the application object exists; the handler installed before (the
// platform's bridge, or a test's) receives everything else unchanged.
void keepPasswordFieldsPrivate();
