#pragma once

#include <QString>

#include <optional>

namespace platform {

struct FileDialogOptions
{
    QString title;
    QString filter;        // as the window holds it: "Ведомости (*.dat)|*.dat"
    QString defaultSuffix; // "dat"
};

// Every box and file dialog a command shows; the window passes Qt's, tests a scripted one.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;
    // A plain modal box with an OK button, titled with the program's name.
    virtual void showMessage(const QString& text) = 0;
    // The default error handler's box: error icon, same title; text is shown as given.
    virtual void showError(const QString& text) = 0;
    virtual std::optional<QString> openFileName(const FileDialogOptions& options) = 0;
    virtual std::optional<QString> saveFileName(const FileDialogOptions& options) = 0;
};

} // namespace platform
