#pragma once

#include "platform/UserDialogs.h"

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

namespace ui {

// A filter as the window holds it, "Ведомости (*.dat)|*.dat", in Qt's form: "Ведомости (*.dat)".
// Pairs are joined by ";;"; a description without its patterns gets them added in parentheses
// ("Все|*.dat;*.txt" -> "Все (*.dat *.txt)").
QString qtFileFilter(QStringView filter);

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
