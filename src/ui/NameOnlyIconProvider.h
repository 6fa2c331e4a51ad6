#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

namespace ui {

// Icons and type names for a file dialog's list, taken from a file's name alone. Qt's own provider asks the
// MIME database, which reads the first bytes of a file whose name says nothing; in /proc such a read can
// wait for good (/proc/kmsg, readable by root), and the dialog with it: typing /proc/self/maps into the
// name box lists /proc and hung the window. A file without a known suffix gets the generic file icon.
class NameOnlyIconProvider final : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QMimeDatabase m_types;
};

} // namespace ui
