#include "file_cache.h"

#include "year_text_cache.h"

#include <limits>

namespace filecache {
namespace {

// One entry: the view cycle works on one file at a time, and a year file's
// text is the biggest thing the program holds.
YearTextCache &kept()
{
    static YearTextCache cache(1, std::numeric_limits<qint64>::max() / 4);
    return cache;
}

} // namespace

std::optional<QString> textOf(const QString &path)
{
    return kept().textOf(path);
}

void remember(const QString &path, const fileio::FileIdentity &identity, QString text)
{
    kept().remember(path, identity, std::move(text));
}

void forget()
{
    kept().forget();
}

} // namespace filecache
