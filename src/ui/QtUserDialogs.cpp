#include "ui/QtUserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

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

std::optional<QString> runFileDialog(QWidget* parent, const platform::FileDialogOptions& options,
                                     QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, options.title, QString(), qtFileFilter(options.filter));
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist yet; the command reports what it finds.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtUserDialogs::openFileName(const platform::FileDialogOptions& options)
{
    return runFileDialog(m_parent, options, QFileDialog::AcceptOpen);
}

std::optional<QString> QtUserDialogs::saveFileName(const platform::FileDialogOptions& options)
{
    return runFileDialog(m_parent, options, QFileDialog::AcceptSave);
}

} // namespace ui
