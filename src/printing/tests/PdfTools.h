#pragma once

// Reading printed PDFs back with poppler-utils (pdftotext, pdfinfo).

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace pdftools {

inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

inline std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page count pdfinfo reports; -1 when the file does not read as a PDF.
inline int pageCount(const QString& pdf)
{
    const auto info = run(QStringLiteral("pdfinfo"), {pdf});
    if (!info)
        return -1;
    const auto match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(*info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The text lines of the given page (0: all pages), blanks collapsed and empty lines dropped, so
// lines compare with what was written whatever spacing pdftotext guesses.
inline QStringList textLines(const QString& pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << pdf << QStringLiteral("-");
    const auto text = run(QStringLiteral("pdftotext"), arguments);
    if (!text)
        return {};
    QStringList lines;
    for (const QString& line : text->split(u'\n')) {
        const QString simple = line.simplified().remove(u'\f');
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines;
}

// The lines of text pdftotext -layout finds on every page, blanks kept as it lays them out, trailing
// blanks and empty lines dropped. With a pitch (points a character) each column of the text is that much
// of the page from its left edge, so text drawn in a font of that pitch comes back with its own blanks.
inline QStringList layoutLines(const QString& pdf, qreal pitch = 0)
{
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (pitch > 0)
        arguments << QStringLiteral("-fixed") << QString::number(pitch, 'f', 6);
    arguments << pdf << QStringLiteral("-");
    const auto text = run(QStringLiteral("pdftotext"), arguments);
    if (!text)
        return {};
    QStringList lines;
    for (QString line : text->split(u'\n')) {
        line.remove(u'\f');
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

inline QStringList simplifiedNonEmpty(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        if (!line.simplified().isEmpty())
            out.append(line.simplified());
    return out;
}

} // namespace pdftools
