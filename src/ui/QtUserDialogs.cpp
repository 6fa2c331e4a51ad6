#include "ui/QtUserDialogs.h"

#include "ui/NameOnlyIconProvider.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace ui {

QtUserDialogs::QtUserDialogs(QString programName, QWidget* parent)
    : m_programName(std::move(programName)), m_parent(parent)
{}

void QtUserDialogs::setParentWidget(QWidget* parent)
{
    m_parent = parent;
}

namespace {

// A box's text often quotes a file name or a cell; Qt would draw one that looks like HTML as rich text.
void showBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent)
{
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

// The suffix a name without one gets under the type chosen; the first type's when none is.
QString suffixForType(const platform::FileDialogOptions& options, qsizetype index)
{
    if (options.types.isEmpty())
        return QString();
    return options.types.at(index > 0 && index < options.types.size() ? index : 0).suffix;
}

} // namespace

QString openedName(const QString& typed, const QString& suffix)
{
    const QFileInfo info(typed);
    if (suffix.isEmpty() || info.exists() || info.fileName().contains(u'.'))
        return typed;
    return typed + u'.' + suffix;
}

namespace {

std::optional<platform::FileChoice> runFileDialog(QWidget* parent, const platform::FileDialogOptions& options,
                                                  QFileDialog::AcceptMode mode)
{
    // An explicit folder, also the first time: Qt would otherwise start where the last run left off.
    const QString directory = options.directory.isEmpty() ? QDir::currentPath() : options.directory;
    NameOnlyIconProvider icons; // outlives the dialog, whose model asks it from a thread of its own
    QFileDialog dialog(parent, options.title, directory);
    dialog.setIconProvider(&icons);
    QStringList filters;
    for (const platform::FileType& type : options.types)
        filters.append(type.nameFilter);
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist yet; the command reports what it finds.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt adds the suffix to every name typed without one; an open adds it only where no file has the name.
    if (mode == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix(suffixForType(options, 0));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &options](const QString& filter) {
            dialog.setDefaultSuffix(suffixForType(options, dialog.nameFilters().indexOf(filter)));
        });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const int type = int(std::max<qsizetype>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()), 0));
    QString name = dialog.selectedFiles().constFirst();
    if (mode == QFileDialog::AcceptOpen)
        name = openedName(name, suffixForType(options, type));
    return platform::FileChoice{name, type};
}

} // namespace

void QtUserDialogs::showMessage(const QString& text)
{
    showBox(QMessageBox::NoIcon, m_programName, text, m_parent);
}

void QtUserDialogs::showError(const QString& text)
{
    showBox(QMessageBox::Critical, m_programName, text, m_parent);
}

std::optional<platform::FileChoice> QtUserDialogs::openFileName(const platform::FileDialogOptions& options)
{
    return runFileDialog(m_parent, options, QFileDialog::AcceptOpen);
}

std::optional<platform::FileChoice> QtUserDialogs::saveFileName(const platform::FileDialogOptions& options)
{
    return runFileDialog(m_parent, options, QFileDialog::AcceptSave);
}

} // namespace ui
