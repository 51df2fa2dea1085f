// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Tags in a day's text: "#" at the start of a line, or after white space or
// an opening bracket or quote, then letters and digits of any script (with
// their combining marks), with "-" and "_" between them, holding at least
// one letter. So "# Heading", "##", "C#", "page#anchor", "#42" and the "#" of
// a URL are no tags; "#travel," ends before the comma, "#new-york" is one
// tag and "#travel-" is "#travel".

// The length of the tag that starts at pos (its "#" included), or 0.
qsizetype tagLengthAt(QStringView text, qsizetype pos);

// Whether the whole of text is one tag.
bool isTag(QStringView text);

// The tags of text, each once (by their letters' case folded), in the order
// they first appear, as first written.
QStringList tagsIn(QStringView text);
