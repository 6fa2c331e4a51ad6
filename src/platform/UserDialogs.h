#pragma once

#include <QString>

#include <optional>

namespace platform {

struct FileDialogOptions
{
    QString title;
    QString filter; // as the window holds it: "Ведомости (*.dat)|*.dat|Таблица CSV (*.csv)|*.csv"
    QString defaultSuffix; // "dat", for the first type; the others add their own pattern's
    QString directory;     // where the dialog starts; empty: the working folder
};

// What a file dialog answered: the name, and which of the filter's types was chosen.
struct FileChoice
{
    QString fileName;
    int filterIndex = 0; // counted in the filter's description|patterns pairs, from 0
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
    virtual std::optional<FileChoice> openFileName(const FileDialogOptions& options) = 0;
    virtual std::optional<FileChoice> saveFileName(const FileDialogOptions& options) = 0;
};

} // namespace platform
