#pragma once

#include "platform/UserDialogs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace ui {

// The real boxes and file dialogs: Qt's, modal to the given window, titled with the program's name.
class QtUserDialogs final : public platform::UserDialogs
{
public:
    explicit QtUserDialogs(QString programName, QWidget* parent = nullptr);

    // The window the boxes belong to; set once it exists.
    void setParentWidget(QWidget* parent);

    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    // Start in options.directory, or the working folder. A name typed without a suffix gets the chosen
    // type's: at a save always, at an open only where no file has the name as typed (openedName).
    std::optional<platform::FileChoice> openFileName(const platform::FileDialogOptions& options) override;
    std::optional<platform::FileChoice> saveFileName(const platform::FileDialogOptions& options) override;

private:
    QString m_programName;
    QPointer<QWidget> m_parent;
};

// The name an open dialog answers for `typed`: as typed where such a file exists or the name has a suffix,
// else with `suffix` added ("nosuffix" stays where it exists, else "nosuffix.dat").
QString openedName(const QString& typed, const QString& suffix);

} // namespace ui
