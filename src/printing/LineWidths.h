#pragma once

#include <QFontMetricsF>
#include <QStringView>

#include <vector>

class QFont;
class QPaintDevice;

namespace printing {

// How wide lines print in one font on one device. A line of Latin, Cyrillic, Greek and common characters
// (digits, punctuation, blanks, №) is as wide as their advances added up, in a font drawn without kerning,
// and is measured so, one table look-up per character: a report of a million rows is measured in well
// under a second, where shaping every line takes seconds. A line with any other character is shaped
// whole, as the painter shapes it.
class LineWidths
{
public:
    LineWidths(const QFont& font, QPaintDevice* device);

    qreal operator()(QStringView line);
    const QFontMetricsF& metrics() const { return m_metrics; }

private:
    qreal advance(char16_t unit);

    QFontMetricsF m_metrics;
    std::vector<qreal> m_advances; // by UTF-16 code unit, filled as met
};

} // namespace printing
