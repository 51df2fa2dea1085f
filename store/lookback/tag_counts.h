// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"

#include <QString>
#include <QStringList>

#include <vector>

// A tag and the number of days that hold it.
struct TagCount
{
    QString tag; // spelled as the newest year that holds it first spells it
    int days = 0;
};

struct DiaryTags
{
    std::vector<TagCount> tags; // by name, without regard to case
    QStringList errors;         // year files that could not be read, and why
};

// Every tag (tags.h) in the days of the folder's year files, with its count
// of days; tags that differ only in case are one. The jumble has no days and
// is left out. Read through the folder and its cache; nothing is written.
DiaryTags tagsOf(const DiaryFolder &folder);
