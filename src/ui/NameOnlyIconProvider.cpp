/*
 * Answers icon and type name by matching the file's name against MIME patterns, after roots and
 * folders have gone to Qt's base provider.
 */
#include "ui/NameOnlyIconProvider.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeType>

namespace ui {

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    const QMimeType type = m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    // For notes.txt the theme is tried for text-plain, then text-x-generic; the stock file icon
    // comes last.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), icon(File)));
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    // Folders, links and the rest: Qt's words, which need no look inside.
    if (info.isRoot() || !info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType type = m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    // A type without a description falls back to its MIME name.
    return type.comment().isEmpty() ? type.name() : type.comment();
}

} // namespace ui
