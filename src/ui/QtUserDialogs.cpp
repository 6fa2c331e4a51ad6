#include "ui/QtUserDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace ui {

QString qtFileFilter(QStringView filter)
{
    const QList<QStringView> parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed().toString();
        const QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed().toString() : QString();
        if (patterns.isEmpty() || description.contains(u'('))
            filters.append(description);
        else
            filters.append(description + QStringLiteral(" (") + QString(patterns).replace(u';', u' ') + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

QtUserDialogs::QtUserDialogs(QString programName, QWidget* parent)
    : m_programName(std::move(programName)), m_parent(parent)
{}

void QtUserDialogs::setParentWidget(QWidget* parent)
{
    m_parent = parent;
}

void QtUserDialogs::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, m_programName, text, QMessageBox::Ok, m_parent);
    box.exec();
}

void QtUserDialogs::showError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, m_programName, text, QMessageBox::Ok, m_parent);
    box.exec();
}

namespace {

// The suffix a name without one gets under the type chosen: the window's default for the first type,
// the extension of its first pattern for the others ("*.csv" -> "csv").
QString suffixForType(const platform::FileDialogOptions& options, int index)
{
    if (index <= 0)
        return options.defaultSuffix;
    const QList<QStringView> parts = QStringView(options.filter).split(u'|');
    const qsizetype at = 2 * qsizetype(index) + 1;
    if (at >= parts.size())
        return options.defaultSuffix;
    const QStringView first = parts[at].trimmed().split(u';').constFirst().trimmed();
    if (!first.startsWith(u"*.") || first.size() < 3)
        return QString();
    const QStringView extension = first.sliced(2);
    for (const QChar c : extension)
        if (c == u'*' || c == u'?' || c == u'[')
            return QString();
    return extension.toString();
}

std::optional<platform::FileChoice> runFileDialog(QWidget* parent, const platform::FileDialogOptions& options,
                                                  QFileDialog::AcceptMode mode)
{
    // An explicit folder, also the first time: Qt would otherwise start where the last run left off.
    const QString directory = options.directory.isEmpty() ? QDir::currentPath() : options.directory;
    QFileDialog dialog(parent, options.title, directory, qtFileFilter(options.filter));
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist yet; the command reports what it finds.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(options.defaultSuffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &options](const QString& filter) {
        dialog.setDefaultSuffix(suffixForType(options, int(dialog.nameFilters().indexOf(filter))));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const int type = int(std::max<qsizetype>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()), 0));
    return platform::FileChoice{dialog.selectedFiles().constFirst(), type};
}

} // namespace

std::optional<platform::FileChoice> QtUserDialogs::openFileName(const platform::FileDialogOptions& options)
{
    return runFileDialog(m_parent, options, QFileDialog::AcceptOpen);
}

std::optional<platform::FileChoice> QtUserDialogs::saveFileName(const platform::FileDialogOptions& options)
{
    return runFileDialog(m_parent, options, QFileDialog::AcceptSave);
}

} // namespace ui
