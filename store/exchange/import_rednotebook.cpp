// SPDX-License-Identifier: GPL-3.0-or-later
// RedNotebook keeps a month a file, "data/YYYY-MM.txt", each a YAML mapping
// of the day of the month to the day's content:
//   15: {text: "First line\nSecond line"}
//   16:
//     text: |
//       Block text
// Besides "text", each other key of a day is a category, a mapping of its
// entries to nothing ("Work: {Meeting with Ann: null}"), or a tag, a key
// with no value ("vacation: null"; older versions kept tags as the entries
// of a category "Tags"). The text is txt2tags markup. A day the month
// does not have (31 in April) and a file that is not such YAML are reported
// with the file. RedNotebook's backup is a .zip of the same month files.

#include "import_sources.h"

#include "diary_text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace importing {

namespace {

// Compiled once, on the first call, and shared by the folder listing, the reader and the format
// guess. It checks digits, not ranges: "2024-13.txt" matches here and is refused later by
// readMonthFile.
const QRegularExpression &monthFileName()
{
    static const QRegularExpression name(QStringLiteral(R"(^(\d{4})-(\d{2})\.txt$)"));
    return name;
}

// Where the month files are: the folder itself or its "data" folder. Those
// that lead out of the folder (a link, or a "data" that is one) are left
// out, in outside when given.
QStringList monthFilesIn(const QString &folder, QList<ImportProblem> *outside = nullptr)
{
    QStringList files;
    const QString root = QFileInfo(folder).canonicalFilePath();
    for (const QString &where : {folder, folder + QStringLiteral("/data")}) {
        const QDir dir(where);
        for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            if (!monthFileName().match(name).hasMatch())
                continue;
            const QString file = dir.filePath(name);
            if (staysInFolder(root, file))
                files << file;
            else if (outside)
                outside->append(linkOutside(file));
        }
    }
    return files;
}

QString yamlText(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// What reading a YAML document would touch: the bytes of every scalar and
// one for every node, with each alias ("*name") counting the whole of what
// its anchor ("&name") holds again. An alias is no copy to the parser, but
// every reading of it is, so a few aliases of one long text or of a map
// with many keys make a small file gigabytes of text or hours of lookups.
// Counted from the parser's events, without building the document; stops
// as soon as it is over stopAt, or the document has more nodes than
// mostNodes: the parser keeps a hundred bytes and more for each, so a
// list of single letters would take a hundred times its file.
class ExpandedSize : public YAML::EventHandler
{
public:
    ExpandedSize(quint64 stopAt, quint64 mostNodes) : stopAt(stopAt), mostNodes(mostNodes) {}
    struct TooLarge
    {
    };
    struct TooManyNodes
    {
    };

    void OnDocumentStart(const YAML::Mark &) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark &, YAML::anchor_t anchor) override { add(1, anchor); }
    void OnAlias(const YAML::Mark &, YAML::anchor_t anchor) override
    {
        const auto found = anchored.find(anchor);
        add(found == anchored.end() ? 1 : found->second, 0);
    }
    void OnScalar(const YAML::Mark &, const std::string &, YAML::anchor_t anchor,
                  const std::string &value) override
    {
        add(quint64(value.size()) + 1, anchor);
    }
    void OnSequenceStart(const YAML::Mark &, const std::string &, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        open.push_back({anchor, 1});
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark &, const std::string &, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        open.push_back({anchor, 1});
    }
    void OnMapEnd() override { close(); }

private:
    struct Collection
    {
        YAML::anchor_t anchor;
        quint64 size;
    };
    void add(quint64 size, YAML::anchor_t anchor)
    {
        if (++nodes > mostNodes)
            throw TooManyNodes();
        if (anchor != 0)
            anchored[anchor] = size;
        // A part is never more than the whole: each is held to the bound,
        // and without overflow.
        quint64 &into = open.empty() ? document : open.back().size;
        if (size > stopAt - std::min(stopAt, into))
            throw TooLarge();
        into += size;
    }
    void close()
    {
        const Collection closed = open.back();
        open.pop_back();
        add(closed.size, closed.anchor);
    }

    const quint64 stopAt;
    const quint64 mostNodes;
    quint64 nodes = 0;
    quint64 document = 0;
    std::vector<Collection> open;
    std::map<YAML::anchor_t, quint64> anchored;
};

// Why a month file's YAML is not read, or empty when it may be. Without
// aliases a document touches at most about twice its bytes: a file whose
// aliases make it more than four times its size is refused. A month of
// days, with their texts and categories, is a few thousand nodes.
QString refusalOf(const std::string &yaml)
{
    constexpr quint64 mostNodes = 100000;
    std::istringstream in(yaml);
    YAML::Parser parser(in);
    ExpandedSize size(quint64(yaml.size()) * 4 + 65536, mostNodes);
    try {
        parser.HandleNextDocument(size);
    } catch (const ExpandedSize::TooLarge &) {
        return QStringLiteral("its YAML aliases (\"*name\") repeat parts of it to more than four "
                              "times its size; not read");
    } catch (const ExpandedSize::TooManyNodes &) {
        return QStringLiteral("it holds more than %1 YAML values, more than a month of days has; "
                              "not read")
                .arg(mostNodes);
    }
    return QString();
}

// A key as a problem names it: a key may be a megabyte of text.
QString shownKey(const QString &key)
{
    return key.size() > 40 ? key.left(39) + QChar(0x2026) : key;
}

// The entries a category holds: the keys of its mapping (RedNotebook
// writes each entry as a key with no value), or the items of a list, or a
// single value.
QStringList categoryEntries(const YAML::Node &node)
{
    QStringList entries;
    const auto add = [&](const YAML::Node &item) {
        if (item.IsScalar() && !item.Scalar().empty())
            entries << yamlText(item.Scalar());
    };
    if (node.IsMap()) {
        for (const auto &pair : node)
            add(pair.first);
    } else if (node.IsSequence()) {
        for (const auto &item : node)
            add(item);
    } else {
        add(node);
    }
    return entries;
}

// A day's text, then a line for each category with its entries
// ("Work: Meeting with Ann, Code review"); its tags become the diary's own
// #tags.
QString dayText(const QString &file, int day, const YAML::Node &content,
                QList<ImportProblem> *problems)
{
    QString text;
    QStringList categories;
    QStringList tags;
    for (const auto &pair : content) {
        if (!pair.first.IsScalar())
            continue;
        const QString key = yamlText(pair.first.Scalar());
        if (key == QLatin1String("text")) {
            if (pair.second.IsScalar())
                text = yamlText(pair.second.Scalar());
            else if (!pair.second.IsNull())
                problems->append(problemAt(
                        file, QStringLiteral("day %1: its text is not text; left out").arg(day)));
            continue;
        }
        // A key with no value is a tag; RedNotebook before 2.0 kept its tags
        // as the entries of a category "Tags".
        if (pair.second.IsNull()) {
            tags << key;
            continue;
        }
        const QStringList entries = categoryEntries(pair.second);
        if (key.compare(QLatin1String("Tags"), Qt::CaseInsensitive) == 0) {
            tags << entries;
            continue;
        }
        categories << (entries.isEmpty() ? key
                                         : key + QStringLiteral(": ")
                                                   + entries.join(QStringLiteral(", ")));
    }
    text = convertTxt2tags(text);
    if (categories.isEmpty() && tags.isEmpty())
        return text;
    QString lines = trimmedDiary(text).toString();
    if (!categories.isEmpty())
        lines += (lines.isEmpty() ? QString() : QStringLiteral("\n\n"))
                + categories.join(QLatin1Char('\n'));
    return withTags(lines, tags, false);
}

void readMonthText(const QString &file, int year, int month, QString text, ImportSource *source)
{
    const QString yearText = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    const QString monthText = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    YAML::Node root;
    try {
        const std::string yaml = text.toStdString();
        text = QString();
        if (const QString refusal = refusalOf(yaml); !refusal.isEmpty()) {
            source->problems.append(problemAt(file, refusal));
            return;
        }
        root = YAML::Load(yaml);
    } catch (const YAML::Exception &e) {
        source->problems.append(problemAt(
                file, QStringLiteral("not valid YAML (line %1, column %2: %3)")
                              .arg(e.mark.line + 1)
                              .arg(e.mark.column + 1)
                              .arg(yamlText(e.msg))));
        return;
    }
    if (root.IsNull())
        return;
    if (!root.IsMap()) {
        source->problems.append(problemAt(
                file, QStringLiteral("YAML of an unknown shape: not a mapping of days")));
        return;
    }
    for (const auto &pair : root) {
        const QString key = pair.first.IsScalar() ? yamlText(pair.first.Scalar()) : QString();
        bool isNumber = false;
        const int day = key.toInt(&isNumber);
        const QDate date = isNumber ? QDate(year, month, day) : QDate();
        if (!date.isValid()) {
            source->problems.append(problemAt(
                    file, QStringLiteral("\"%1\" is not a day of %2-%3; left out")
                                  .arg(shownKey(key), yearText, monthText)));
            continue;
        }
        const YAML::Node content = pair.second;
        if (!content.IsMap())
            continue;
        ImportEntry entry;
        entry.date = date;
        entry.text = dayText(file, day, content, &source->problems);
        const YAML::Node words = content["text"];
        if (!entry.text.isEmpty() || (words.IsDefined() && words.IsScalar()))
            source->entries.push_back(entry);
    }
}

// The year and month a month file's name gives, or false with a problem.
bool monthOf(const QString &file, const QString &name, int *year, int *month,
             QList<ImportProblem> *problems)
{
    const QRegularExpressionMatch m = monthFileName().match(name);
    *year = m.captured(1).toInt();
    *month = m.captured(2).toInt();
    if (m.hasMatch() && QDate(*year, *month, 1).isValid())
        return true;
    problems->append(m.hasMatch() ? problemAt(file, QStringLiteral("%1-%2 is not a month")
                                                            .arg(m.captured(1), m.captured(2)))
                                  : problemAt(file, QStringLiteral("not a month file "
                                                                   "(YYYY-MM.txt)")));
    return false;
}

void readMonthFile(const QString &file, const ImportLimits &limits, ImportSource *source)
{
    int year = 0;
    int month = 0;
    if (!monthOf(file, QFileInfo(file).fileName(), &year, &month, &source->problems))
        return;
    QString text;
    ImportProblem problem;
    if (!readSourceText(file, limits, &text, &problem)) {
        source->problems.append(problem);
        return;
    }
    readMonthText(file, year, month, std::move(text), source);
}

// A member of RedNotebook's backup zip that is a month file: "YYYY-MM.txt"
// in its "data" folder (under any folder the backup was made in), or at
// the top.
bool isMonthMember(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('/'));
    return monthFileName().match(parts.last()).hasMatch()
            && (parts.size() == 1 || parts.at(parts.size() - 2) == QLatin1String("data"));
}

void readMonthArchive(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    std::vector<ArchiveMember> members;
    if (!readArchive(path, limits, isMonthMember, &members, &source->problems))
        return;
    if (members.empty()) {
        source->problems.append(problemAt(path, QStringLiteral("holds no month files "
                                                               "(data/YYYY-MM.txt)")));
        return;
    }
    std::sort(members.begin(), members.end(),
              [](const ArchiveMember &a, const ArchiveMember &b) { return a.name < b.name; });
    for (ArchiveMember &member : members) {
        const QString where = path + QLatin1Char('/') + member.name;
        int year = 0;
        int month = 0;
        if (!monthOf(where, member.name.section(QLatin1Char('/'), -1), &year, &month,
                     &source->problems))
            continue;
        QString text;
        ImportProblem problem;
        if (!decodeSourceText(where, member.bytes, &text, &problem)) {
            source->problems.append(problem);
            continue;
        }
        member.bytes = QByteArray();
        readMonthText(where, year, month, std::move(text), source);
    }
}

} // namespace

bool looksLikeRedNotebook(const QString &path)
{
    const QFileInfo info(path);
    if (isArchive(path)) {
        std::vector<ArchiveMember> members;
        QList<ImportProblem> ignored;
        ImportLimits names;
        names.largestFile = 0; // only the names are wanted, no member is read
        bool found = false;
        readArchive(path, names, [&found](const QString &name) {
            found = found || isMonthMember(name);
            return false;
        }, &members, &ignored);
        return found;
    }
    if (info.isDir())
        return !monthFilesIn(path).isEmpty();
    return monthFileName().match(info.fileName()).hasMatch();
}

void readRedNotebook(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    if (isArchive(path)) {
        readMonthArchive(path, limits, source);
        return;
    }
    QStringList files;
    if (QFileInfo(path).isDir()) {
        files = monthFilesIn(path, &source->problems);
        if (files.isEmpty() && source->problems.isEmpty())
            source->problems.append(problemAt(path, QStringLiteral("holds no month files "
                                                                   "(data/YYYY-MM.txt)")));
    } else {
        files << path;
    }
    for (const QString &file : files)
        readMonthFile(file, limits, source);
}

} // namespace importing
