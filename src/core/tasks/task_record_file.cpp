/*
 * Keeps the task record file in step with record changes, working on whole lines of text. append
 * adds bytes at the end of the file, while apply loads everything, runs the changes one after
 * another over the list of lines and replaces the file in one commit; rewriteStatus and remove are
 * single-change calls of it. Lines are matched by the exact text of toLine, not by parsed values.
 * Failures of append and apply leave their reason in m_error, whereas readAll only logs.
 */
#include "core/tasks/task_record_file.h"

#include "core/logging/logger.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_WIN
const QString lineEnd = u"\r\n"_s;
#else
const QString lineEnd = u"\n"_s;
#endif

// Lines with their ends kept, so untouched lines are written back byte for byte.
QStringList splitKeepingEnds(const QString &content)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf(u'\n', start);
        // Without a further line feed the rest of the text is the last line: "a\nb" gives "a\n"
        // and "b". Empty content gives no lines.
        end = end < 0 ? content.size() : end + 1;
        lines.append(content.mid(start, end - start));
        start = end;
    }
    return lines;
}

QStringView withoutEnd(QStringView line)
{
    while (!line.isEmpty() && (line.back() == u'\n' || line.back() == u'\r'))
        line.chop(1);
    return line;
}

} // namespace

TaskRecordFile::TaskRecordFile(QString path) : m_path(std::move(path))
{
}

bool TaskRecordFile::fail(const QString &what, const QString &reason)
{
    // The three-argument arg fills all places in one pass, so a percent sign in the path is not
    // taken for a place marker.
    m_error = u"cannot %1 the task record file \"%2\": %3"_s.arg(what, m_path, reason);
    return false;
}

bool TaskRecordFile::append(const TaskRecord &record)
{
    // Reading is needed for the look at the last byte; append mode still puts the write at the end
    // of the file, wherever that look left the position.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return fail(u"append to"_s, file.errorString());
    QByteArray bytes;
    // A hand-edited file may lack its last line end; never glue two records together.
    if (file.size() > 0 && file.seek(file.size() - 1) && file.peek(1) != "\n")
        bytes += lineEnd.toUtf8();
    bytes += (record.toLine() + lineEnd).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(u"append to"_s, file.errorString());
    return true;
}

bool TaskRecordFile::apply(const QList<RecordChange> &changes)
{
    QFile in(m_path);
    QString content;
    // A missing file counts as empty, so the first appended record creates it.
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return fail(u"read"_s, in.errorString());
        content = QString::fromUtf8(in.readAll());
        in.close();
    }

    QStringList lines = splitKeepingEnds(content);
    for (const RecordChange &change : changes) {
        if (!change.from) {
            if (!change.to)
                continue;
            // A hand-edited file may lack its last line end; never glue two records together.
            if (!lines.isEmpty() && !lines.last().endsWith(u'\n'))
                lines.last() += lineEnd;
            lines.append(change.to->toLine() + lineEnd);
            continue;
        }
        const QString target = change.from->toLine();
        const QString replacement = change.to ? change.to->toLine() : QString();
        QStringList kept;
        kept.reserve(lines.size());
        for (const QString &line : std::as_const(lines)) {
            const QStringView text = withoutEnd(line);
            // All equal lines are changed, not just the first. mid(text.size()) is the old line
            // end, so a "\r\n" line keeps it on any platform and an unended last line stays
            // unended.
            if (text != target)
                kept.append(line);
            else if (change.to)
                kept.append(replacement + line.mid(text.size()));
        }
        lines = std::move(kept);
    }

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(u"rewrite"_s, out.errorString());
    // The result needs no check here: QSaveFile remembers a write error and commit() then fails,
    // leaving the old file in place.
    out.write(lines.join(QString()).toUtf8());
    if (!out.commit())
        return fail(u"rewrite"_s, out.errorString());
    return true;
}

bool TaskRecordFile::rewriteStatus(const TaskRecord &record, const QString &newStatus)
{
    TaskRecord changed = record;
    changed.status = newStatus;
    return apply({{record, changed}});
}

bool TaskRecordFile::remove(const TaskRecord &record)
{
    return apply({{record, std::nullopt}});
}

QList<TaskRecord> TaskRecordFile::readAll()
{
    QFile file(m_path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            SPDLOG_ERROR("Cannot create the task record file \"{}\": {}", m_path, file.errorString());
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        SPDLOG_ERROR("Cannot read the task record file \"{}\": {}", m_path, file.errorString());
        return {};
    }
    const QStringList lines = splitKeepingEnds(QString::fromUtf8(file.readAll()));

    QStringList quoted;
    for (const QString &line : lines)
        quoted.append(TaskRecord::quote(line));
    SPDLOG_DEBUG("Unfinished Task is following:[{}]", quoted.join(u", "_s));

    QList<TaskRecord> records;
    // i counts blank lines too, so i + 1 is the line number an editor shows.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView text = withoutEnd(lines.at(i));
        if (text.trimmed().isEmpty())
            continue;
        if (const std::optional<TaskRecord> record = TaskRecord::fromLine(text))
            records.append(*record);
        else
            SPDLOG_ERROR("Skipped line {} of the task record file, it is not a task record: {}", i + 1,
                         text.toString());
    }
    return records;
}
