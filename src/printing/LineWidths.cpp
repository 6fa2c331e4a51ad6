/*
 * Measures a line by adding up cached advances of its characters, and gives up the sum for one
 * measurement of the whole string at the first character that cannot be added alone.
 */
#include "printing/LineWidths.h"

#include <QChar>
#include <QFont>

#include <limits>

namespace printing {

namespace {

// Both markers share the table with real advances: not looked up yet, and not to be summed.
constexpr qreal Unknown = -1;
constexpr qreal Shaped = -2;

bool addsUp(QChar ch)
{
    if (ch.isSurrogate() || ch.isMark() || ch.category() == QChar::Other_Format ||
        ch.category() == QChar::Other_Control)
        return false;
    switch (ch.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Cyrillic:
    case QChar::Script_Greek:
        return true;
    default:
        return false;
    }
}

} // namespace

LineWidths::LineWidths(const QFont& font, QPaintDevice* device)
    : m_metrics(font, device), m_advances(std::numeric_limits<char16_t>::max() + 1, Unknown)
{}

qreal LineWidths::advance(char16_t unit)
{
    // A reference, so the assignment below fills the table and each code unit is classified once.
    qreal& known = m_advances[unit];
    if (known == Unknown)
        known = addsUp(QChar(unit)) ? m_metrics.horizontalAdvance(QChar(unit)) : Shaped;
    return known;
}

qreal LineWidths::operator()(QStringView line)
{
    qreal width = 0;
    for (const QChar ch : line) {
        const qreal step = advance(ch.unicode());
        if (step == Shaped)
            return m_metrics.horizontalAdvance(line.toString());
        width += step;
    }
    return width;
}

} // namespace printing
