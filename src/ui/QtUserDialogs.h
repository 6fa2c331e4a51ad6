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
    // Start in options.directory, or the working folder; a name without a suffix gets the chosen type's.
    std::optional<platform::FileChoice> openFileName(const platform::FileDialogOptions& options) override;
    std::optional<platform::FileChoice> saveFileName(const platform::FileDialogOptions& options) override;

private:
    QString m_programName;
    QPointer<QWidget> m_parent;
};

} // namespace ui
