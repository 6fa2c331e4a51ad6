#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace platform {

// One type of file a dialog offers.
struct FileType
{
    QString nameFilter; // as the dialog's list of types shows it, in Qt's form: "Ведомости (*.dat)"
    QString suffix;     // what a name given without one gets under this type: "dat"

    bool operator==(const FileType& other) const { return nameFilter == other.nameFilter && suffix == other.suffix; }
};

struct FileDialogOptions
{
    QString title;
    QList<FileType> types; // the first is chosen when the dialog opens
    QString directory;     // where the dialog starts; empty: the working folder
};

// What a file dialog answered: the name, and which of the types was chosen.
struct FileChoice
{
    QString fileName;
    int filterIndex = 0; // in FileDialogOptions::types, from 0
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
